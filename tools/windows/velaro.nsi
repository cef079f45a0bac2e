; The setup of VELARO for Windows, per user and without administrator rights.
; makensis -DVERSION=8.14 -DFILES=files.nsh -DNOTICES=LICENZE.txt -DOUTFILE=velaro-setup-8.14.exe velaro.nsi
; (tools/windows/make-installer.sh gives these). Silent: velaro-setup-X.exe /S [/D=FOLDER]
; (/D last, without quotes); the uninstaller: disinstalla.exe /S keeps the data.
; A 64-bit setup for 64-bit programs (it also runs under a Wine without 32-bit support).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "${FILES}"

!define PRODUCT "VELARO"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VELARO"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\VELARO"
InstallDirRegKey HKCU "Software\VELARO" "Cartella"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1040 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1040 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "FileDescription" "Installazione di ${PRODUCT}"
VIAddVersionKey /LANG=1040 "LegalCopyright" "${PRODUCT}"

!define MUI_ABORTWARNING
!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!define MUI_WELCOMEPAGE_TEXT "Questa procedura installa ${PRODUCT} ${VERSION} per l'utente corrente, senza bisogno dei diritti di amministratore.$\r$\n$\r$\nSe ${PRODUCT} è già installato nella cartella scelta, i programmi vengono sostituiti; l'archivio (cartella dati), la configurazione (VELARO.INI) e i file di trasmissione restano come sono.$\r$\n$\r$\nPrima di continuare chiudere ${PRODUCT}."
!insertmacro MUI_PAGE_WELCOME
!define MUI_LICENSEPAGE_TEXT_TOP "Componenti di terze parti e loro licenze."
!define MUI_LICENSEPAGE_BUTTON "&Avanti >"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Premere Avanti per continuare."
!insertmacro MUI_PAGE_LICENSE "${NOTICES}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\velaro.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Avvia ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_TEXT_TOP "Per impostazione predefinita l'archivio, la configurazione e i file di trasmissione restano sul disco. Selezionare la seconda voce per eliminare anche questi."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Italian"

; The programs of a running VELARO cannot be replaced: an update starts this setup as the
; program ends, so the setup waits for it, up to a minute, before writing.
!macro WaitForProgram
  ${If} ${FileExists} "$INSTDIR\velaro.exe"
    StrCpy $1 0
    ${Do}
      ClearErrors
      FileOpen $0 "$INSTDIR\velaro.exe" a
      ${IfNot} ${Errors}
        FileClose $0
        ${Break}
      ${EndIf}
      IntOp $1 $1 + 1
      ${If} $1 >= 120
        MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} è ancora in esecuzione: chiuderlo e avviare di nuovo l'installazione." /SD IDOK
        Abort
      ${EndIf}
      Sleep 500
    ${Loop}
  ${EndIf}
!macroend

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetShellVarContext current
  !insertmacro WaitForProgram
  SetOutPath "$INSTDIR"
  !insertmacro VelaroInstallFiles
  CreateDirectory "$INSTDIR\dati"
  WriteUninstaller "$INSTDIR\disinstalla.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\velaro.exe" "" "$INSTDIR\velaro.exe" 0
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Disinstalla ${PRODUCT}.lnk" "$INSTDIR\disinstalla.exe"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\velaro.exe" "" "$INSTDIR\velaro.exe" 0

  WriteRegStr HKCU "Software\VELARO" "Cartella" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velaro.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\disinstalla.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\disinstalla.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "un.Programmi di ${PRODUCT}" UnSecProgram
  SectionIn RO
  SetShellVarContext current
  !insertmacro WaitForProgram
  !insertmacro VelaroRemoveFiles
  Delete "$INSTDIR\disinstalla.exe"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Disinstalla ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\VELARO"
SectionEnd

; Not selected unless the operator ticks it (and never in a silent uninstall).
Section /o "un.Archivio, configurazione e file di trasmissione" UnSecData
  RMDir /r "$INSTDIR\dati"
  RMDir /r "$INSTDIR\Dati"
  RMDir /r "$INSTDIR\Trasmissioni"
  Delete "$INSTDIR\VELARO.INI"
  Delete "$INSTDIR\VELARO2007.INI"
SectionEnd

Section "-un.Cartella"
  ; The folder goes only when nothing is left in it.
  RMDir "$INSTDIR"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecProgram} "I programmi, le librerie, i modelli di stampa e la guida."
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecData} "Elimina anche l'archivio (cartella dati), il file VELARO.INI e i file di trasmissione (cartella Trasmissioni). Non si possono recuperare."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
