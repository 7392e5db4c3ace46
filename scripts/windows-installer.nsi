; The Windows installer of Tabrix and Moravel, made by scripts/windows-dist:
;   makensis -INPUTCHARSET UTF8 -DSTAGE=folder -DINSTALLED=files.nsh
;            -DREMOVED=removed.nsh -DOUTFILE=setup.exe windows-installer.nsi
; Installs the zip's files into Program Files, with Start-menu entries for
; both programs and an uninstaller that removes what it installed (a user's
; own files in the folder stay). /S installs and uninstalls silently.
Unicode true
Target amd64-unicode
!include "x64.nsh"

!ifndef OUTFILE
  !error "made by scripts/windows-dist"
!endif

!define PRODUCT "Tabrix Moravel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TabrixMoravel"
!define MENU_FOLDER "$SMPROGRAMS\Tabrix Moravel"

Name "Tabrix 与 Moravel"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails nevershow
ShowUninstDetails nevershow

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  !include "${INSTALLED}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${MENU_FOLDER}"
  IfFileExists "$INSTDIR\tabrix.exe" 0 +2
    CreateShortcut "${MENU_FOLDER}\Tabrix.lnk" "$INSTDIR\tabrix.exe"
  IfFileExists "$INSTDIR\moravel.exe" 0 +2
    CreateShortcut "${MENU_FOLDER}\Moravel.lnk" "$INSTDIR\moravel.exe"
  CreateShortcut "${MENU_FOLDER}\使用说明.lnk" "$INSTDIR\help.html"
  CreateShortcut "${MENU_FOLDER}\卸载 Tabrix Moravel.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tabrix 与 Moravel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tabrix Moravel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "${MENU_FOLDER}\Tabrix.lnk"
  Delete "${MENU_FOLDER}\Moravel.lnk"
  Delete "${MENU_FOLDER}\使用说明.lnk"
  Delete "${MENU_FOLDER}\卸载 Tabrix Moravel.lnk"
  RMDir "${MENU_FOLDER}"
  !include "${REMOVED}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
