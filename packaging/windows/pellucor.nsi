; The Pellucor installer. Built by scripts/package-windows.sh, which passes:
;   VERSION, VERSION_DOTTED  the program's version (core/shell/version_record.h)
;   SIZE_KB                  the installed size, for the uninstall entry
;   LISTS                    folder with install.nsh and uninstall.nsh, the packaged files one by one
;   PUBLISHER                the publisher (core/shell/version_record.h)
;   ICON, OUTFILE
; Silent use: setup.exe /S [/D=folder]; uninstall.exe /S [/REMOVEDATA]. The uninstaller removes
; the files it installed, its uninstall entry, and 保持优化's scheduled task with its kept
; selection; the settings (pellucor.ini beside the program) and the per-user data
; (%LOCALAPPDATA%\Pellucor: histories, backups, journal) stay unless the user says so (the
; question, or /REMOVEDATA).
Unicode true
; A 64-bit installer: the program is 64-bit, and so it runs where 32-bit support is absent.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"

!define PRODUCT "Pellucor"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pellucor"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_DOTTED}"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION_DOTTED}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION_DOTTED}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "版权所有 © ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\pellucor.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "Pellucor 需要 64 位 Windows。" /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
FunctionEnd

Section "Pellucor" SecMain
    SectionIn RO
    SetOutPath "$INSTDIR"
    !include "${LISTS}\install.nsh"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    SetShellVarContext all
    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\pellucor.exe" "" \
        "$INSTDIR\pellucor.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pellucor.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Uninstall"
    ; 保持优化's task runs pellucor-cli.exe as SYSTEM: it goes before the program does, and with it
    ; the selection it applies. schtasks itself, not "pellucor-cli keep off": it works when the
    ; program is damaged, and leaves no journal entry whose undo would register the task again.
    ; No such task is no failure.
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "\Pellucor\KeepTweaks" /F'
    Pop $0
    Delete "$INSTDIR\keep-selection.json"

    ; Only the files this installer put there: whatever else the folder holds stays.
    !include "${LISTS}\uninstall.nsh"
    Delete "$INSTDIR\uninstall.exe"

    SetShellVarContext all
    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REMOVEDATA" $1
    ${If} ${Errors}
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
            "是否同时删除 Pellucor 的设置与备份？$\r$\n（设置：$INSTDIR\pellucor.ini；数据：%LOCALAPPDATA%\Pellucor）" \
            /SD IDNO IDNO keep_data
    ${EndIf}
    Delete "$INSTDIR\pellucor.ini"
    SetShellVarContext current
    ; Never a folder reached through a link, and never without a known place for it.
    ${If} $LOCALAPPDATA != ""
    ${AndIf} ${FileExists} "$LOCALAPPDATA\${PRODUCT}\*.*"
        ${GetFileAttributes} "$LOCALAPPDATA\${PRODUCT}" "REPARSE_POINT" $2
        ${If} $2 == 0
            RMDir /r "$LOCALAPPDATA\${PRODUCT}"
        ${EndIf}
    ${EndIf}
keep_data:
    ; Removed only when empty, so the settings kept above keep their folder.
    RMDir "$INSTDIR"
SectionEnd
