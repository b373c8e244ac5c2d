# The staging folder on the PC, which holds the release zip until it is unpacked and the
# selection that 保持优化 applies as SYSTEM: whoever may change it could swap either. A missing
# folder is created with inheritance off, owned by Administrators, with full control for
# Administrators and SYSTEM only, in one step (no moment with the parent's permissions). A
# folder that is there already is used only when it is just as safe; otherwise the reason is
# returned and the play fails. The check runs on a folder this script created too, in case one
# was put in its place in between.
param([Parameter(Mandatory = $true)][string]$Path)
$ErrorActionPreference = 'Stop'

$administrators = New-Object System.Security.Principal.SecurityIdentifier('S-1-5-32-544')
$system = New-Object System.Security.Principal.SecurityIdentifier('S-1-5-18')
$trusted = @($administrators.Value, $system.Value)
$sid = [System.Security.Principal.SecurityIdentifier]

function New-StagingSecurity {
    $security = New-Object System.Security.AccessControl.DirectorySecurity
    $security.SetAccessRuleProtection($true, $false)
    $security.SetOwner($administrators)
    foreach ($account in @($administrators, $system)) {
        $rule = New-Object System.Security.AccessControl.FileSystemAccessRule(
            $account, 'FullControl', 'ContainerInherit, ObjectInherit', 'None', 'Allow')
        $security.AddAccessRule($rule)
    }
    return $security
}

function Get-AccountName($Identity) {
    try { return $Identity.Translate([System.Security.Principal.NTAccount]).Value }
    catch { return $Identity.Value }
}

# Why someone other than Administrators and SYSTEM may reach $Item, or $null. The folder itself
# must also be owned by one of them and keep no inherited entries; what lies inside inherits
# from it, so there only the entries count.
function Get-WiderAccess([string]$Item, [bool]$IsFolder) {
    if ([System.IO.File]::GetAttributes($Item) -band [System.IO.FileAttributes]::ReparsePoint) {
        return "$Item 是链接或连接点"
    }
    $acl = Get-Acl -LiteralPath $Item
    if ($IsFolder) {
        $owner = $acl.GetOwner($sid)
        if ($trusted -notcontains $owner.Value) {
            return "$Item 的所有者是 $(Get-AccountName $owner)，不是 Administrators 或 SYSTEM"
        }
        if (-not $acl.AreAccessRulesProtected) {
            return "$Item 继承了上级文件夹的权限"
        }
    }
    foreach ($rule in $acl.GetAccessRules($true, $true, $sid)) {
        if ($rule.AccessControlType -eq 'Allow' -and $trusted -notcontains $rule.IdentityReference.Value) {
            return "$Item 允许 $(Get-AccountName $rule.IdentityReference) 访问"
        }
    }
    return $null
}

# The first item inside $Folder that others may reach; a link is reported, never entered.
function Find-WiderAccessInside([string]$Folder) {
    foreach ($inside in Get-ChildItem -LiteralPath $Folder -Force) {
        $problem = Get-WiderAccess $inside.FullName $false
        if (-not $problem -and $inside.PSIsContainer) {
            $problem = Find-WiderAccessInside $inside.FullName
        }
        if ($problem) { return $problem }
    }
    return $null
}

$created = $false
if (-not (Test-Path -LiteralPath $Path)) {
    $folder = New-Object System.IO.DirectoryInfo($Path)
    if ($PSVersionTable.PSEdition -eq 'Core') {
        [System.IO.FileSystemAclExtensions]::Create($folder, (New-StagingSecurity))
    } else {
        $folder.Create((New-StagingSecurity))
    }
    $created = $true
}

$problem = $null
if (-not (Test-Path -LiteralPath $Path -PathType Container)) {
    $problem = "$Path 不是文件夹"
} else {
    $problem = Get-WiderAccess $Path $true
    if (-not $problem) {
        $problem = Find-WiderAccessInside $Path
    }
}
$Ansible.Changed = $created
$Ansible.Result = @{ problem = $problem }
