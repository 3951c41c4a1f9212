; OrvanServer for 64-bit Windows: installer and uninstaller (NSIS 3, MUI2).
;
; Installs OrvanServer.exe (the window), orvanservicio.exe (the service host)
; and sqlite3.dll under $PROGRAMFILES64\OrvanServer, a Start-menu shortcut
; and the uninstaller, registered in Programs and Features. It does not
; install the Windows service: the operator does that from the window once
; the database is chosen. Both the installer and the uninstaller run silently
; with /S.
;
; Over an older copy: a running window of the installed copy is asked to
; leave (OrvanServer.exe --salir) and a running service is stopped before
; any file is replaced, then started again. The data folder
; (C:\ProgramData\OrvanServer: settings, log, backups) is never touched, not
; even by the uninstaller.
;
; Built on Linux by installer/construir.sh, which passes:
;   COMPILADO  the Windows build folder holding the three files
;   VERSION    the product version, e.g. 1.0
;   VERSION4   the same in four numbers, e.g. 1.0.0.0
;   SALIDA     the installer file to write

!macro REQUERIDO NOMBRE
  !ifndef ${NOMBRE}
    !error "${NOMBRE} missing: build with installer/construir.sh <Windows build folder>"
  !endif
!macroend
!insertmacro REQUERIDO COMPILADO
!insertmacro REQUERIDO VERSION
!insertmacro REQUERIDO VERSION4
!insertmacro REQUERIDO SALIDA

Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!define PRODUCTO "OrvanServer"
!define CLAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvanServer"
!define CLAVE_SERVICIO "SYSTEM\CurrentControlSet\Services\OrvanServer"
!define CLAVE_ARRANQUE "Software\Microsoft\Windows\CurrentVersion\Run"
!define DESINSTALADOR "desinstalar.exe"
!define ACCESO_DIRECTO "$SMPROGRAMS\OrvanServer.lnk"

Name "${PRODUCTO}"
OutFile "${SALIDA}"
InstallDir "$PROGRAMFILES64\OrvanServer"
; An update goes where the previous copy is.
InstallDirRegKey HKLM "${CLAVE_DESINSTALAR}" "InstallLocation"
BrandingText "${PRODUCTO} ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCTO}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCTO} ${VERSION} (instalador)"
VIAddVersionKey /LANG=0 "LegalCopyright" ""

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!if /FileExists "..\src\window\win32\OrvanServer.ico"
  !define MUI_ICON "..\src\window\win32\OrvanServer.ico"
  !define MUI_UNICON "..\src\window\win32\OrvanServer.ico"
!endif
!define MUI_ABORTWARNING

; The finish page offers to open the window, started as the signed-in user
; rather than with the installer's administrator rights.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION AbrirVentana

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the default when the system's is none of these.
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "PortugueseBR"

LangString TxtCerrarVentana ${LANG_SPANISH} "Cerrando la ventana de OrvanServer..."
LangString TxtCerrarVentana ${LANG_ENGLISH} "Closing the OrvanServer window..."
LangString TxtCerrarVentana ${LANG_PORTUGUESEBR} "Fechando a janela do OrvanServer..."
LangString TxtDetenerServicio ${LANG_SPANISH} "Deteniendo el servicio OrvanServer..."
LangString TxtDetenerServicio ${LANG_ENGLISH} "Stopping the OrvanServer service..."
LangString TxtDetenerServicio ${LANG_PORTUGUESEBR} "Parando o serviço OrvanServer..."
LangString TxtServicioSigue ${LANG_SPANISH} "El servicio OrvanServer no se detuvo en 30 segundos."
LangString TxtServicioSigue ${LANG_ENGLISH} "The OrvanServer service did not stop within 30 seconds."
LangString TxtServicioSigue ${LANG_PORTUGUESEBR} "O serviço OrvanServer não parou em 30 segundos."
LangString TxtIniciarServicio ${LANG_SPANISH} "Iniciando de nuevo el servicio OrvanServer..."
LangString TxtIniciarServicio ${LANG_ENGLISH} "Starting the OrvanServer service again..."
LangString TxtIniciarServicio ${LANG_PORTUGUESEBR} "Iniciando novamente o serviço OrvanServer..."
LangString TxtServicioNoArranco ${LANG_SPANISH} "El servicio OrvanServer no arrancó (error $1). Revise el registro en la carpeta de datos."
LangString TxtServicioNoArranco ${LANG_ENGLISH} "The OrvanServer service did not start (error $1). See the log in the data folder."
LangString TxtServicioNoArranco ${LANG_PORTUGUESEBR} "O serviço OrvanServer não iniciou (erro $1). Veja o registro na pasta de dados."
LangString TxtQuitarServicio ${LANG_SPANISH} "Quitando el servicio OrvanServer..."
LangString TxtQuitarServicio ${LANG_ENGLISH} "Removing the OrvanServer service..."
LangString TxtQuitarServicio ${LANG_PORTUGUESEBR} "Removendo o serviço OrvanServer..."
LangString TxtDatosQuedan ${LANG_SPANISH} "La carpeta de datos (configuración, registro y respaldos) se conserva."
LangString TxtDatosQuedan ${LANG_ENGLISH} "The data folder (settings, log and backups) is kept."
LangString TxtDatosQuedan ${LANG_PORTUGUESEBR} "A pasta de dados (configuração, registro e backups) é mantida."
LangString TxtAccesoDirecto ${LANG_SPANISH} "Servidor LAN de la base de datos de KardexOrvan"
LangString TxtAccesoDirecto ${LANG_ENGLISH} "LAN server for the KardexOrvan database"
LangString TxtAccesoDirecto ${LANG_PORTUGUESEBR} "Servidor LAN do banco de dados do KardexOrvan"

!include "servicio.nsh"

Var ServicioEstaba  ; 1 when the installer stopped a running service

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; A window running from the installed folder is asked to leave (it saves its
; settings, stops its server and removes its tray icon); the program waits
; until it has gone, at most 20 s, the same rule as on Linux: code 0 when it
; has gone or none ran, 1 when it was still running. The code is not read
; here (Pop only takes it off the stack): installing or removing goes on
; either way.
!macro CERRAR_VENTANA
  ${If} ${FileExists} "$INSTDIR\OrvanServer.exe"
    DetailPrint "$(TxtCerrarVentana)"
    nsExec::Exec '"$INSTDIR\OrvanServer.exe" --salir'
    Pop $0
  ${EndIf}
!macroend

Section "OrvanServer" SecPrograma
  SectionIn RO
  !insertmacro CERRAR_VENTANA

  ; The service's program and sqlite3.dll are in use while it runs.
  StrCpy $ServicioEstaba 0
  Call EstadoServicio
  ${If} $0 = ${ESTADO_BORRANDO}
    Call EsperarSinServicio
  ${ElseIf} $0 <> ${ESTADO_NINGUNO}
  ${AndIf} $0 <> ${SERVICE_STOPPED}
    DetailPrint "$(TxtDetenerServicio)"
    StrCpy $ServicioEstaba 1
    Call DetenerServicio
    ${If} $0 <> ${SERVICE_STOPPED}
      DetailPrint "$(TxtServicioSigue)"
    ${EndIf}
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${COMPILADO}/OrvanServer.exe"
  File "${COMPILADO}/orvanservicio.exe"
  File "${COMPILADO}/sqlite3.dll"
  WriteUninstaller "$INSTDIR\${DESINSTALADOR}"

  ; "--ventana": a start from the menu shows the window even when the
  ; settings say to start in the tray.
  CreateShortcut "${ACCESO_DIRECTO}" "$INSTDIR\OrvanServer.exe" "--ventana" \
    "$INSTDIR\OrvanServer.exe" 0 SW_SHOWNORMAL "" "$(TxtAccesoDirecto)"

  WriteRegStr HKLM "${CLAVE_DESINSTALAR}" "DisplayName" "${PRODUCTO}"
  WriteRegStr HKLM "${CLAVE_DESINSTALAR}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${CLAVE_DESINSTALAR}" "DisplayIcon" "$INSTDIR\OrvanServer.exe,0"
  WriteRegStr HKLM "${CLAVE_DESINSTALAR}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${CLAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\${DESINSTALADOR}"'
  WriteRegStr HKLM "${CLAVE_DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\${DESINSTALADOR}" /S'
  WriteRegDWORD HKLM "${CLAVE_DESINSTALAR}" "NoModify" 1
  WriteRegDWORD HKLM "${CLAVE_DESINSTALAR}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${CLAVE_DESINSTALAR}" "EstimatedSize" $0

  ${If} $ServicioEstaba = 1
    DetailPrint "$(TxtIniciarServicio)"
    Call IniciarServicio
    ${If} $1 <> 0
      DetailPrint "$(TxtServicioNoArranco)"
    ${EndIf}
  ${EndIf}
SectionEnd

; Through the shell, so the window runs with the user's own rights.
Function AbrirVentana
  Exec '"$WINDIR\explorer.exe" "${ACCESO_DIRECTO}"'
FunctionEnd

Section "Uninstall"
  !insertmacro CERRAR_VENTANA

  Call un.EstadoServicio
  ${If} $0 <> ${ESTADO_NINGUNO}
    DetailPrint "$(TxtQuitarServicio)"
    ${If} ${FileExists} "$INSTDIR\orvanservicio.exe"
      ; Stops and deletes it; its pause is for a console nobody reads here.
      System::Call 'kernel32::SetEnvironmentVariableW(w "ORVAN_PAUSA_MS", w "0")'
      nsExec::ExecToLog '"$INSTDIR\orvanservicio.exe" --uninstall'
      Pop $0
    ${EndIf}
    ; The program files stay in use until the service process has ended.
    Call un.EsperarSinServicio
  ${EndIf}

  Delete /REBOOTOK "$INSTDIR\OrvanServer.exe"
  Delete /REBOOTOK "$INSTDIR\orvanservicio.exe"
  Delete /REBOOTOK "$INSTDIR\sqlite3.dll"
  Delete "$INSTDIR\${DESINSTALADOR}"
  ; Only when empty: nothing the user put there is removed.
  RMDir /REBOOTOK "$INSTDIR"
  Delete "${ACCESO_DIRECTO}"

  ; The window's start-with-Windows entry of this user, when it names us.
  ReadRegStr $0 HKCU "${CLAVE_ARRANQUE}" "OrvanServer"
  StrLen $1 '"$INSTDIR\OrvanServer.exe"'
  StrCpy $0 $0 $1
  ${If} $0 == '"$INSTDIR\OrvanServer.exe"'
    DeleteRegValue HKCU "${CLAVE_ARRANQUE}" "OrvanServer"
  ${EndIf}

  DeleteRegKey HKLM "${CLAVE_DESINSTALAR}"
  DetailPrint "$(TxtDatosQuedan)"
SectionEnd
