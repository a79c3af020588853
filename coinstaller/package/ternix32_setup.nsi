; Ternix32-Setup.exe: the package installer. It lays out the package folder (the x86
; driver DLL, the control panel and Drvkit in the folder, the x64 driver DLL in "x64\"),
; writes the package configuration key that Drvkit reads (and "ASIOCPL" for the
; installing user, where the driver looks for the panel), starts Drvkit and waits for it,
; and checks the "CoInstallStatus" it leaves. Its uninstaller starts "Drvkit /U", waits,
; checks the status again and removes the files and the keys.
;
; The package carries no driver folder (the kernel driver is not ours), so the driver
; package step is not among its step flags. A silent install (/S) asks no restart question.
;
; Built by scripts/make-package:
;   makensis -DOUTFILE=... -DDLL_X86=... -DDLL_X64=... -DDRVKIT=... [-DPANEL=...] ternix32_setup.nsi

Unicode true
Target amd64-unicode
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef OUTFILE
  !error "OUTFILE is not defined"
!endif

!define PRODUCT "Ternix-32"
!define PACKAGE_KEY "SOFTWARE\HALVERON\Ternix32"
!define UNINSTALL_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Ternix32"
!define USER_KEY "Software\ASIO\Ternix32"
!define PANEL_EXE "Ternix32ACPL.exe"
!define ASIO_DLL "Ternix32ASIO.dll"
!define RUN_VALUE "Ternix32ACPL"
; Step flags: certificate 0x01, ASIO driver 0x04, log-on entry 0x08, restart question 0x20.
!define FLAGS_INTERACTIVE 0x2D
!define FLAGS_SILENT 0x0D
!define COINSTALL_DONE 80

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Ternix32"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetShellVarContext all
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "/oname=${ASIO_DLL}" "${DLL_X86}"
  File "/oname=Drvkit.exe" "${DRVKIT}"
!ifdef PANEL
  File "/oname=${PANEL_EXE}" "${PANEL}"
!endif
  SetOutPath "$INSTDIR\x64"
  File "/oname=${ASIO_DLL}" "${DLL_X64}"
  SetOutPath "$INSTDIR"

  WriteRegStr HKLM "${PACKAGE_KEY}" "InstallPath" "$INSTDIR\"
  IfSilent 0 +3
    WriteRegDWORD HKLM "${PACKAGE_KEY}" "CoInstallFlags" ${FLAGS_SILENT}
    Goto +2
  WriteRegDWORD HKLM "${PACKAGE_KEY}" "CoInstallFlags" ${FLAGS_INTERACTIVE}
  WriteRegStr HKLM "${PACKAGE_KEY}" "AsioDllFileName" "${ASIO_DLL}"
  WriteRegStr HKLM "${PACKAGE_KEY}" "AcplExecFileName" "${PANEL_EXE}"
  WriteRegStr HKLM "${PACKAGE_KEY}" "AutoRunRegKeyName" "${RUN_VALUE}"
  WriteRegDWORD HKLM "${PACKAGE_KEY}" "PlayRecPP" 1
  WriteRegDWORD HKLM "${PACKAGE_KEY}" "AsioDrvPP" 1
  WriteRegDWORD HKLM "${PACKAGE_KEY}" "RmtCtrlPP" 0
  DeleteRegValue HKLM "${PACKAGE_KEY}" "CoInstallStatus"
  WriteRegStr HKCU "${USER_KEY}" "ASIOCPL" "$INSTDIR\"

  DetailPrint "Starting the co-installer"
  ExecWait '"$INSTDIR\Drvkit.exe"' $0
  ClearErrors
  ReadRegDWORD $1 HKLM "${PACKAGE_KEY}" "CoInstallStatus"
  IntCmp $1 ${COINSTALL_DONE} installed
    DetailPrint "The co-installer did not complete (status '$1')"
    IfSilent +2
      MessageBox MB_OK|MB_ICONSTOP "The co-installer did not complete the installation."
    SetErrorLevel 2
    Abort
  installed:
  DetailPrint "The co-installer completed (status $1)"

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} software package"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "HALVERON"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  DeleteRegValue HKLM "${PACKAGE_KEY}" "CoInstallStatus"
  DetailPrint "Starting the co-installer to remove the package"
  ExecWait '"$INSTDIR\Drvkit.exe" /U' $0
  ClearErrors
  ReadRegDWORD $1 HKLM "${PACKAGE_KEY}" "CoInstallStatus"
  ; Drvkit does not wait for the programs it starts (the unregistration of the driver
  ; DLLs); give them time before their files go.
  Sleep 3000
  IntCmp $1 ${COINSTALL_DONE} removed
    DetailPrint "The co-installer did not complete the removal (status '$1')"
    SetErrorLevel 2
  removed:

  Delete "$INSTDIR\x64\${ASIO_DLL}"
  RMDir "$INSTDIR\x64"
  Delete "$INSTDIR\${ASIO_DLL}"
  Delete "$INSTDIR\${PANEL_EXE}"
  Delete "$INSTDIR\Drvkit.exe"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${PACKAGE_KEY}"
  DeleteRegKey /ifempty HKLM "SOFTWARE\HALVERON"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "${USER_KEY}" "ASIOCPL"
  DeleteRegKey /ifempty HKCU "${USER_KEY}"
SectionEnd
