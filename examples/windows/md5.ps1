# md5digest.MD5 from PowerShell. Usage: powershell -ExecutionPolicy Bypass -File md5.ps1 FILE
# The process's bitness picks the DLL: the default PowerShell on 64-bit Windows (and pwsh) is
# 64-bit and needs the x64 DLL; "Windows PowerShell (x86)" (C:\Windows\SysWOW64\
# WindowsPowerShell\v1.0\powershell.exe) needs the x86 one. [Environment]::Is64BitProcess says
# which this one is.
param([Parameter(Mandatory = $true)][string]$Path)

$md5 = New-Object -ComObject md5digest.MD5

"text:   " + $md5.DigestStrToHexStr("abc")

# The server sees the process's current folder, not PowerShell's location: pass full paths.
"file:   " + $md5.DigestFileToHexStr((Resolve-Path -LiteralPath $Path).ProviderPath)

# Streaming with a byte array, in pieces.
[byte[]]$ab = 97, 98
[byte[]]$c = 99
$md5.MD5Init()
$md5.MD5Update($ab.Length, $ab)
$md5.MD5Update($c.Length, $c)
$md5.MD5Final()
"pieces: " + $md5.GetValues()

# A failing call throws; its COMException's HResult carries the error number in the low
# 16 bits (6: past a limit), with the description as the message.
try {
    $md5.DigestStrToHexStr('x' * 32768) | Out-Null
} catch {
    $e = $_.Exception
    while ($e.InnerException) { $e = $e.InnerException }
    "error:  " + ($e.HResult -band 0xFFFF) + " " + $e.Message
}

[void][Runtime.InteropServices.Marshal]::FinalReleaseComObject($md5)
