# Unpacks the release zip into the install folder after checking its SHA-256 against the one the
# controller took. The zip is opened once, with writing and deleting shut out, and the hash and
# the unpacking read that same open file, so what is unpacked is what was checked. It is
# unpacked inside the staging folder (only Administrators and SYSTEM may change it), and the
# zip's one folder, Pellucor-<version>-win64, is copied into the install folder from there.
param(
    [Parameter(Mandatory = $true)][string]$Zip,
    [Parameter(Mandatory = $true)][string]$Sha256,
    [Parameter(Mandatory = $true)][string]$Staging,
    [Parameter(Mandatory = $true)][string]$Destination
)
$ErrorActionPreference = 'Stop'
Add-Type -AssemblyName System.IO.Compression, System.IO.Compression.FileSystem

$problem = $null
$stream = [System.IO.File]::Open($Zip, 'Open', 'Read', 'Read')
try {
    $hasher = [System.Security.Cryptography.SHA256]::Create()
    $actual = -join ($hasher.ComputeHash($stream) | ForEach-Object { $_.ToString('x2') })
    if ($actual -ne $Sha256.ToLowerInvariant()) {
        $problem = "$Zip 的 SHA-256 为 $actual，与控制机上的发布包（$Sha256）不同，未安装"
    } else {
        $stream.Position = 0
        $archive = New-Object System.IO.Compression.ZipArchive($stream, 'Read', $true)
        $unpacked = Join-Path $Staging ('unpack-' + [guid]::NewGuid())
        try {
            [System.IO.Compression.ZipFileExtensions]::ExtractToDirectory($archive, $unpacked)
            $top = Get-ChildItem -LiteralPath $unpacked -Directory | Select-Object -First 1
            New-Item -ItemType Directory -Force -Path $Destination | Out-Null
            Copy-Item -Path (Join-Path $top.FullName '*') -Destination $Destination -Recurse -Force
        } finally {
            $archive.Dispose()
            if (Test-Path -LiteralPath $unpacked) {
                Remove-Item -LiteralPath $unpacked -Recurse -Force
            }
        }
    }
} finally {
    $stream.Dispose()
}
$Ansible.Changed = -not $problem
$Ansible.Result = @{ problem = $problem }
