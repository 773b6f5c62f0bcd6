; The installer of the Windows program (makensis -DVERSION=... -DSTAGE=folder -DOUTFILE=setup.exe).
; Installs to Program Files (the 32-bit one on 64-bit Windows), adds a Start-menu entry, creates the
; settings key in the 32-bit registry view, gives the Users group write access to that key and to the
; run-log folder, and registers an uninstaller. The program folder stays writable by administrators
; only (a folder users may write beside the program would let any of them plant a DLL that the next
; run loads), so the run log goes to C:\ProgramData\BrevantSys\BrevantInvoice, named to the
; program by the machine-wide BREVANT_LOGFILE.
Unicode true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define APP "BrevantInvoice"
!define MAKER "BrevantSys"
!define SETTINGS_KEY "SOFTWARE\${MAKER}\${APP}"
!define UNINSTALL_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
; Built-in Users group by its SID: the group's name changes with the language of Windows.
!define USERS_SID "S-1-5-32-545"
!define ENV_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES32\${MAKER}\${APP}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

!include "MUI2.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductName" "${APP}"
VIAddVersionKey /LANG=${LANG_SPANISH} "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileDescription" "Instalador de ${APP}"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "LegalCopyright" "${MAKER}"

Section "Programa"
  SetRegView 32
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"

  ; The settings key, so that the program finds it on its first start.
  WriteRegStr HKLM "${SETTINGS_KEY}" "" ""
  ; Users may change the settings and write the run log: PowerShell's Set-Acl and icacls ship with
  ; Windows, no extra tool is installed for this.
  nsExec::ExecToLog 'powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command "\
$$k = [Microsoft.Win32.RegistryKey]::OpenBaseKey([Microsoft.Win32.RegistryHive]::LocalMachine, [Microsoft.Win32.RegistryView]::Registry32).OpenSubKey(\"${SETTINGS_KEY}\", [Microsoft.Win32.RegistryKeyPermissionCheck]::ReadWriteSubTree, [System.Security.AccessControl.RegistryRights]::ChangePermissions -bor [System.Security.AccessControl.RegistryRights]::ReadKey); \
$$a = $$k.GetAccessControl(); \
$$u = New-Object System.Security.Principal.SecurityIdentifier(\"${USERS_SID}\"); \
$$a.AddAccessRule((New-Object System.Security.AccessControl.RegistryAccessRule($$u, \"SetValue,CreateSubKey,ReadKey\", \"ContainerInherit\", \"None\", \"Allow\"))); \
$$k.SetAccessControl($$a)"'
  Pop $0
  DetailPrint "Permisos de la clave ${SETTINGS_KEY}: $0"
  CreateDirectory "$APPDATA\${MAKER}\${APP}"
  nsExec::ExecToLog 'icacls.exe "$APPDATA\${MAKER}\${APP}" /grant *${USERS_SID}:(OI)(CI)M'
  Pop $0
  DetailPrint "Permisos de $APPDATA\${MAKER}\${APP}: $0"
  WriteRegExpandStr HKLM "${ENV_KEY}" "BREVANT_LOGFILE" "$APPDATA\${MAKER}\${APP}\LogBrevantInvoice.txt"
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000

  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortcut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\brevantinvoice.exe"
  CreateShortcut "$SMPROGRAMS\${APP}\Desinstalar ${APP}.lnk" "$INSTDIR\uninstall.exe"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 32
  SetShellVarContext all
  Delete "$SMPROGRAMS\${APP}\*.lnk"
  RMDir "$SMPROGRAMS\${APP}"
  ; The program's own files only: the run log and anything the operator put here stay.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\sqldrivers"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\tls"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\data"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\brevantinvoice.exe"
  Delete "$INSTDIR\Transformation.xtr"
  Delete "$INSTDIR\LEEME.md"
  Delete "$INSTDIR\windows.md"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegValue HKLM "${ENV_KEY}" "BREVANT_LOGFILE"
  ; The settings key and the run-log folder stay: it holds the machine's configuration (data folder, company).
SectionEnd
