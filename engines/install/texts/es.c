/*
 * Supplies the Spanish wording for the whole run of the installer, from the welcome page to the
 * uninstaller and the "/?" help. LanguageEs is 3, so InitTexts passes three blocks of TextKeyCount
 * strings (English, German, French) before it reaches the Spanish one; the place of the language
 * in TextLanguage therefore decides which text is found, not the name of the table. The strings
 * are templates: FormatText copies them to the heap with the arguments put in, and the table
 * itself is constant and is not written to.
 */
#include "engines/install/texts.h"

/* A placeholder's number picks the argument, not its place in the sentence, so a translation may
   move or repeat it: TextProgramRunning has %1 twice and FormatText copies args[0] both times.
   Only one digit is read, so "%10" would be %1 followed by a 0. Backslashes are doubled for C:
   "C:\\Programas\\Nombre" shows single ones. TextReadyText names Instalar and Atrás, and
   TextFileInUse names Cancelar, so these must follow the button captions. Switches such as /LOG,
   the language codes and the exit numbers in the TextUsage texts are what users type or read back,
   and stay untranslated. */
const LanguageTable TextsEs = {
    [TextButtonNext] = "&Siguiente >",
    [TextButtonBack] = "< &Atrás",
    [TextButtonInstall] = "&Instalar",
    [TextButtonFinish] = "&Finalizar",
    [TextButtonClose] = "&Cerrar",
    [TextButtonCancel] = "Cancelar",
    [TextButtonBrowse] = "&Examinar...",
    [TextWindowTitle] = "Instalación de %1 %2",
    [TextWelcomeTitle] = "Bienvenido a la instalación de %1",
    [TextWelcomeText] =
        "Este programa instalará %1 %2 en el equipo.\n\nCierre las demás "
        "aplicaciones antes de continuar.",
    [TextWelcomePublisher] = "Editor: %1",
    [TextLicenseTitle] = "Contrato de licencia",
    [TextLicenseText] = "Lea el siguiente contrato de licencia. Debe aceptarlo para instalar %1.",
    [TextLicenseAccept] = "&Acepto el contrato",
    [TextLicenseDecline] = "&No acepto el contrato",
    [TextFolderTitle] = "Carpeta de instalación",
    [TextFolderText] = "%1 %2 se instalará en esta carpeta.",
    [TextFolderUpgrade] = "La versión instalada en ella se reemplazará.",
    [TextFolderLabel] = "&Carpeta:",
    [TextBrowseTitle] =
        "Elija la carpeta para %1. Dentro de ella se creará una carpeta llamada %2.",
    [TextSpaceNeeded] = "Espacio necesario: %1",
    [TextSpaceFree] = "Espacio disponible: %1",
    [TextSizeKB] = "%1 KB",
    [TextSizeMB] = "%1 MB",
    [TextSizeGB] = "%1 GB",
    [TextComponentsTitle] = "Seleccionar componentes",
    [TextComponentsText] =
        "Seleccione los componentes que desea instalar y desmarque los que no "
        "desee.",
    [TextComponentRequired] = "%1 (obligatorio)",
    [TextScopeText] = "Instalar %1 para:",
    [TextScopeMe] = "&Solo para mí",
    [TextScopeEveryone] =
        "&Todos los usuarios de este equipo (requiere permisos de "
        "administrador)",
    [TextReadyTitle] = "Listo para instalar",
    [TextReadyText] =
        "Todo está listo para instalar %1 %2. Haga clic en Instalar para comenzar, "
        "o en Atrás para cambiar algo.",
    [TextReadyFolder] = "Carpeta de instalación:",
    [TextReadyComponents] = "Componentes:",
    [TextReadyTasks] = "Tareas adicionales:",
    [TextTaskDesktop] = "Crear un acceso directo en el &escritorio",
    [TextReadyComponent] = "Instalar %1",
    [TextReadyPath] = "Agregar %1 a la variable Path",
    [TextReadyAssociate] = "Abrir los archivos %1 con %2",
    [TextReadyProtocol] = "Abrir los vínculos %1: con %2",
    [TextReadyDesktop] = "Crear el acceso directo %1 en el escritorio",
    [TextProgressText] = "Instalando %1 %2...",
    [TextProgressPercent] = "%1 %% completado",
    [TextProgressFile] = "Extrayendo: %1",
    [TextCancelQuestion] = "¿Cancelar la instalación?",
    [TextDoneInstalled] = "%1 %2 se ha instalado.",
    [TextDoneLaunch] = "&Ejecutar %1",
    [TextDoneReadme] = "&Ver el archivo Léame",
    [TextDoneCancelled] = "Se canceló la instalación. No se ha cambiado nada.",
    [TextDoneFailed] = "Error de instalación: %1\n\nNo se ha cambiado nada.",
    [TextMaintenanceTitle] = "Reparar o desinstalar",
    [TextMaintenanceText] = "%1 %2 ya está instalado en este equipo. ¿Qué desea hacer?",
    [TextMaintenanceRepair] = "&Reparar: restaurar los archivos que faltan o están dañados",
    [TextMaintenanceModify] = "&Modificar: agregar o quitar componentes",
    [TextMaintenanceUninstall] = "&Desinstalar: quitar %1 de este equipo",
    [TextUninstallQuestion] = "¿Quitar %1 %2 de este equipo?",
    [TextUninstallProgress] = "Quitando %1...",
    [TextUninstallDone] = "%1 se ha quitado.",
    [TextUninstallKept] =
        "Estos archivos cambiaron después de la instalación y se han "
        "conservado:\n%1",
    [TextUninstallKeptMore] = "y %1 más",
    [TextSeeLog] = "El registro detalla cada paso: %1",
    [TextSetupFailed] = "Error de instalación: %1",
    [TextFolderUnusable] = "No se puede usar esta carpeta: %1",
    [TextFolderNotAbsolute] = "Indique una ruta completa, como C:\\Programas\\Nombre.",
    [TextFolderDriveRoot] = "Es la raíz de una unidad. Elija una carpeta dentro de ella.",
    [TextFolderWindows] = "Es la carpeta de Windows. Elija otra carpeta.",
    [TextFolderProfile] =
        "Es la carpeta de perfil de un usuario. Elija una carpeta dentro de ella.",
    [TextFolderBadName] = "Su nombre contiene un carácter que Windows no permite en los nombres.",
    [TextFolderOtherProduct] =
        "Contiene %1, otro producto. Desinstálelo primero o elija otra carpeta.",
    [TextFolderNone] = "No se ha indicado ninguna carpeta.",
    [TextFileInUse] =
        "Otro programa está usando el archivo %1.\n\nCierre ese programa y haga "
        "clic en Reintentar, o en Cancelar para detener la instalación.",
    [TextProgramRunning] =
        "%1 se está ejecutando.\n\nCierre %1 y haga clic en Reintentar, o en "
        "Cancelar para detener la instalación.",
    [TextDowngrade] =
        "Hay instalada una versión más reciente, %1. Desinstálela primero para "
        "instalar %2.",
    [TextAnotherInstall] =
        "Hay otra instalación de %1 en curso. Espere a que termine y vuelva a "
        "ejecutar la instalación.",
    [TextNotEnoughSpace] =
        "No hay suficiente espacio libre: se necesitan %1 y hay %2 "
        "disponibles. Libere espacio o elija otra carpeta.",
    [TextPackageDamaged] = "Este programa de instalación está dañado. Descárguelo de nuevo.",
    [TextPackageUnreadable] =
        "El programa de instalación no puede leer su propio archivo %1. "
        "Cópielo en una carpeta de este equipo y ejecútelo desde allí.",
    [TextCannotCreateFolder] =
        "No se puede crear la carpeta %1. Elija una carpeta en la que "
        "pueda escribir.",
    [TextCannotRegister] =
        "No se puede agregar %1 a la lista de programas instalados. Ejecute la "
        "instalación como administrador.",
    [TextOutOfMemory] =
        "No hay suficiente memoria. Cierre otros programas y vuelva a ejecutar la "
        "instalación.",
    [TextSetupCaption] = "Instalación",
    [TextPackageNotSelf] =
        "El paquete %1 no es este programa de instalación. Ejecute el propio programa de "
        "instalación.",
    [TextUninstallTempFull] =
        "No se puede copiar el desinstalador en la carpeta temporal. Libere espacio en ella y "
        "vuelva a intentarlo.",
    [TextCannotCreateShortcut] = "No se puede crear el acceso directo %1 en el menú Inicio.",
    [TextTaskPathSeparator] =
        "La carpeta %1 contiene un punto y coma (;), que la variable Path no admite. Elija otra "
        "carpeta.",
    [TextTaskPathCannot] =
        "No se puede cambiar la variable Path. Revísela en la configuración del sistema o ejecute "
        "la instalación con un usuario que pueda cambiarla.",
    [TextTaskRegistryCannot] =
        "No se puede escribir la clave del Registro %1. Ejecute la instalación con un usuario que "
        "pueda cambiarla.",
    [TextTaskDesktopFolder] = "No se encuentra la carpeta del escritorio para el acceso directo.",
    [TextCannotWriteFiles] = "No se pueden escribir los archivos: %1\n\n¿Está lleno el disco?",
    [TextFileInUseRunAgain] =
        "Otro programa está usando el archivo %1. Cierre ese programa y vuelva a ejecutar la "
        "instalación.",
    [TextCannotPlaceFile] =
        "No se puede colocar %1 en su sitio. Compruebe los permisos de la carpeta de instalación.",
    [TextUninstallerDamaged] = "El desinstalador %1 está dañado. Elimine la carpeta manualmente.",
    [TextCommandLineError] =
        "No se entiende la línea de comandos: %1\n\nEjecute %2 /? para ver "
        "las opciones.",
    [TextUsageTitle] = "Uso: %1 [opciones]",
    [TextUsageSilent] = "silencioso: ninguna ventana",
    [TextUsageProgress] = "solo la ventana de progreso, sin preguntas",
    [TextUsageDir] = "instalar en esta carpeta",
    [TextUsageD] = "lo mismo; al final de la línea, con espacios y sin comillas",
    [TextUsageLog] = "escribir un registro (/LOG solo: en la carpeta temporal)",
    [TextUsageDowngrade] = "instalar sobre una versión más reciente",
    [TextUsageNoRestart] = "se acepta; esta instalación nunca reinicia Windows",
    [TextUsageLang] = "el idioma de las ventanas: en, de, fr, es, it, pt-BR, pl, ru, ja, zh-CN, ko",
    [TextUsageComponents] = "instalar estos componentes",
    [TextUsageRepair] = "reparar la versión instalada: restaurar sus archivos",
    [TextUsageNoDesktop] = "sin acceso directo en el escritorio",
    [TextUsageCurrentUser] = "instalar solo para usted, si el programa de instalación lo permite",
    [TextUsageAllUsers] =
        "instalar para todos los usuarios de este equipo (pide derechos de administrador)",
    [TextUsageCloseApplications] =
        "cerrar los programas que retienen archivos que se reemplazan y reiniciarlos después",
    [TextUsageHelp] = "este texto",
    [TextUsageResult] =
        "El programa de instalación termina con su resultado: 0 instalado, 1602 cancelado,\n1603 "
        "error, 1618 hay otra instalación en curso,\n1638 hay una versión más reciente instalada.",
};
