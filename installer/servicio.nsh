; The Windows service "OrvanServer" as the installer and the uninstaller see
; it: its state, stop and start, through the Service Control Manager (the
; System plug-in calls advapi32 directly, so nothing depends on the language
; of a console tool's output). Every wait is bounded.
;
; The functions both need exist twice, for the installer and (prefixed
; "un.") for the uninstaller, as NSIS requires. They keep $R0-$R4 and return in $0 (state)
; or $1 (error code).

!define ESTADO_NINGUNO 0       ; no such service
!define SERVICE_STOPPED 1
!define SERVICE_RUNNING 4
!define ESTADO_BORRANDO 99     ; deleted, waiting for its process to end

!define SC_MANAGER_CONNECT 0x0001
!define SERVICE_QUERY_STATUS 0x0004
!define SERVICE_START 0x0010
!define SERVICE_STOP 0x0020
!define SERVICE_CONTROL_STOP 1
!define /math ACCESO_DETENER ${SERVICE_STOP} | ${SERVICE_QUERY_STATUS}
!define /math ACCESO_INICIAR ${SERVICE_START} | ${SERVICE_QUERY_STATUS}
!define ERROR_SERVICE_ALREADY_RUNNING 1056
!define ERROR_SERVICE_MARKED_FOR_DELETE 1072

; Polls of 250 ms: at most 30 s for a stop, a start or a removal.
!define INTENTOS_ESPERA 120

!macro FUNCIONES_SERVICIO UN

; Opens the service with `acceso`; $R0 the manager, $R1 the service (0 when
; either fails), $R4 the error of the open.
Function ${UN}AbrirServicio
  Exch $R2  ; acceso
  StrCpy $R1 0
  StrCpy $R4 0
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i ${SC_MANAGER_CONNECT}) p.R0 ?e'
  Pop $R4
  ${If} $R0 P<> 0
    System::Call 'advapi32::OpenServiceW(p R0, w "OrvanServer", i R2) p.R1 ?e'
    Pop $R4
  ${EndIf}
  Pop $R2
FunctionEnd

Function ${UN}CerrarServicio
  ${If} $R1 P<> 0
    System::Call 'advapi32::CloseServiceHandle(p R1)'
  ${EndIf}
  ${If} $R0 P<> 0
    System::Call 'advapi32::CloseServiceHandle(p R0)'
  ${EndIf}
FunctionEnd

; $R3 := the current state of the open service $R1 (SERVICE_STOPPED when it
; cannot be read: it exists, but nothing is known to be running).
Function ${UN}LeerEstado
  Push $R2
  StrCpy $R3 ${SERVICE_STOPPED}
  System::Call '*(i, i, i, i, i, i, i) p.R2'  ; SERVICE_STATUS, seven DWORDs
  System::Call 'advapi32::QueryServiceStatus(p R1, p R2) i.s'
  Exch $0
  ${If} $0 <> 0
    System::Call '*$R2(i, i .R3)'
  ${EndIf}
  Pop $0
  System::Free $R2
  Pop $R2
FunctionEnd

; $0 := ESTADO_NINGUNO, ESTADO_BORRANDO or the service's current state.
Function ${UN}EstadoServicio
  Push $R0
  Push $R1
  Push $R3
  Push $R4
  Push ${SERVICE_QUERY_STATUS}
  Call ${UN}AbrirServicio
  ${If} $R1 P<> 0
    Call ${UN}LeerEstado
    StrCpy $0 $R3
  ${ElseIf} $R4 = ${ERROR_SERVICE_MARKED_FOR_DELETE}
    StrCpy $0 ${ESTADO_BORRANDO}
  ${Else}
    StrCpy $0 ${ESTADO_NINGUNO}
  ${EndIf}
  Call ${UN}CerrarServicio
  Pop $R4
  Pop $R3
  Pop $R1
  Pop $R0
FunctionEnd

; Stop and start: only the installer uses them.
!if "${UN}" == ""

; Asks the service to stop and waits until it has; $0 := its last state.
Function ${UN}DetenerServicio
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push ${ACCESO_DETENER}
  Call ${UN}AbrirServicio
  StrCpy $0 ${ESTADO_NINGUNO}
  ${If} $R1 P<> 0
    System::Call '*(i, i, i, i, i, i, i) p.R2'
    System::Call 'advapi32::ControlService(p R1, i ${SERVICE_CONTROL_STOP}, p R2)'
    System::Free $R2
    StrCpy $R2 0
    ${Do}
      Call ${UN}LeerEstado
      ${If} $R3 = ${SERVICE_STOPPED}
      ${OrIf} $R2 >= ${INTENTOS_ESPERA}
        ${Break}
      ${EndIf}
      Sleep 250
      IntOp $R2 $R2 + 1
    ${Loop}
    StrCpy $0 $R3
  ${EndIf}
  Call ${UN}CerrarServicio
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; Starts the service and waits while it is starting; $1 := 0 when it runs,
; else the error of the start (or of the open).
Function ${UN}IniciarServicio
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push ${ACCESO_INICIAR}
  Call ${UN}AbrirServicio
  StrCpy $1 $R4
  ${If} $R1 P<> 0
    System::Call 'advapi32::StartServiceW(p R1, i 0, p 0) i.R2 ?e'
    Pop $1
    ${If} $R2 <> 0
    ${OrIf} $1 = ${ERROR_SERVICE_ALREADY_RUNNING}
      StrCpy $1 0
      StrCpy $R2 0
      ${Do}
        Call ${UN}LeerEstado
        ${If} $R3 = ${SERVICE_RUNNING}
        ${OrIf} $R3 = ${SERVICE_STOPPED}
        ${OrIf} $R2 >= ${INTENTOS_ESPERA}
          ${Break}
        ${EndIf}
        Sleep 250
        IntOp $R2 $R2 + 1
      ${Loop}
      ; A start that ended stopped failed after all: the log says why.
      ${If} $R3 = ${SERVICE_STOPPED}
        StrCpy $1 ${SERVICE_STOPPED}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Call ${UN}CerrarServicio
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

!endif

; Waits until the service is gone, its process ended included.
Function ${UN}EsperarSinServicio
  Push $R2
  StrCpy $R2 0
  ${Do}
    Call ${UN}EstadoServicio
    ${If} $0 = ${ESTADO_NINGUNO}
    ${OrIf} $R2 >= ${INTENTOS_ESPERA}
      ${Break}
    ${EndIf}
    Sleep 250
    IntOp $R2 $R2 + 1
  ${Loop}
  Pop $R2
FunctionEnd

!macroend

!insertmacro FUNCIONES_SERVICIO ""
!insertmacro FUNCIONES_SERVICIO "un."
