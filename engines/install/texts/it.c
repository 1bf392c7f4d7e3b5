#include "engines/install/texts.h"

const LanguageTable TextsIt = {
    [TextButtonNext] = "&Avanti >",
    [TextButtonBack] = "< &Indietro",
    [TextButtonInstall] = "&Installa",
    [TextButtonFinish] = "&Fine",
    [TextButtonClose] = "&Chiudi",
    [TextButtonCancel] = "Annulla",
    [TextButtonBrowse] = "&Sfoglia...",
    [TextWindowTitle] = "Installazione di %1 %2",
    [TextWelcomeTitle] = "Benvenuti nell'installazione di %1",
    [TextWelcomeText] =
        "Verrà installato %1 %2 nel computer.\n\nChiudere gli altri programmi "
        "prima di continuare.",
    [TextWelcomePublisher] = "Autore: %1",
    [TextLicenseTitle] = "Contratto di licenza",
    [TextLicenseText] =
        "Leggere il seguente contratto di licenza. Per installare %1 è necessario "
        "accettarlo.",
    [TextLicenseAccept] = "&Accetto i termini del contratto",
    [TextLicenseDecline] = "&Non accetto i termini del contratto",
    [TextFolderTitle] = "Cartella di installazione",
    [TextFolderText] = "%1 %2 verrà installato in questa cartella.",
    [TextFolderUpgrade] = "La versione installata al suo interno verrà sostituita.",
    [TextFolderLabel] = "&Cartella:",
    [TextBrowseTitle] = "Scegliere la cartella per %1. Al suo interno verrà creata la cartella %2.",
    [TextSpaceNeeded] = "Spazio richiesto: %1",
    [TextSpaceFree] = "Spazio disponibile: %1",
    [TextSizeKB] = "%1 KB",
    [TextSizeMB] = "%1 MB",
    [TextSizeGB] = "%1 GB",
    [TextComponentsTitle] = "Selezione componenti",
    [TextComponentsText] =
        "Selezionare i componenti da installare e deselezionare quelli non "
        "desiderati.",
    [TextComponentRequired] = "%1 (obbligatorio)",
    [TextScopeText] = "Installa %1 per:",
    [TextScopeMe] = "&Solo l'utente corrente",
    [TextScopeEveryone] = "&Tutti gli utenti del computer (richiede diritti di amministratore)",
    [TextReadyTitle] = "Pronto per l'installazione",
    [TextReadyText] =
        "È tutto pronto per installare %1 %2. Fare clic su Installa per iniziare o "
        "su Indietro per modificare una scelta.",
    [TextReadyFolder] = "Cartella di installazione:",
    [TextReadyComponents] = "Componenti:",
    [TextReadyTasks] = "Operazioni aggiuntive:",
    [TextTaskDesktop] = "Crea un collegamento sul &desktop",
    [TextReadyComponent] = "Installa %1",
    [TextReadyPath] = "Aggiungi %1 alla variabile Path",
    [TextReadyAssociate] = "Apri i file %1 con %2",
    [TextReadyProtocol] = "Apri i collegamenti %1: con %2",
    [TextReadyDesktop] = "Crea il collegamento %1 sul desktop",
    [TextProgressText] = "Installazione di %1 %2 in corso...",
    [TextProgressPercent] = "%1%% completato",
    [TextProgressFile] = "Estrazione: %1",
    [TextCancelQuestion] = "Annullare l'installazione?",
    [TextDoneInstalled] = "%1 %2 è stato installato.",
    [TextDoneLaunch] = "&Avvia %1",
    [TextDoneReadme] = "&Visualizza il file Leggimi",
    [TextDoneCancelled] = "L'installazione è stata annullata. Non è stato modificato nulla.",
    [TextDoneFailed] = "Installazione non riuscita: %1\n\nNon è stato modificato nulla.",
    [TextMaintenanceTitle] = "Ripristina o disinstalla",
    [TextMaintenanceText] = "%1 %2 è già installato nel computer. Che cosa si desidera fare?",
    [TextMaintenanceRepair] = "&Ripristina: ricrea i file mancanti o danneggiati",
    [TextMaintenanceModify] = "&Modifica: aggiungi o rimuovi componenti",
    [TextMaintenanceUninstall] = "&Disinstalla: rimuovi %1 dal computer",
    [TextUninstallQuestion] = "Rimuovere %1 %2 dal computer?",
    [TextUninstallProgress] = "Rimozione di %1 in corso...",
    [TextUninstallDone] = "%1 è stato rimosso.",
    [TextUninstallKept] =
        "Questi file sono stati modificati dopo l'installazione e sono stati "
        "conservati:\n%1",
    [TextUninstallKeptMore] = "e altri %1",
    [TextSeeLog] = "Il registro descrive ogni passaggio: %1",
    [TextSetupFailed] = "Installazione non riuscita: %1",
    [TextFolderUnusable] = "Impossibile usare questa cartella: %1",
    [TextFolderNotAbsolute] = "Specificare un percorso completo, ad esempio C:\\Programmi\\Nome.",
    [TextFolderDriveRoot] = "È la radice di un'unità. Scegliere una cartella al suo interno.",
    [TextFolderWindows] = "È la cartella di Windows. Scegliere un'altra cartella.",
    [TextFolderProfile] =
        "È la cartella del profilo di un utente. Scegliere una cartella al suo "
        "interno.",
    [TextFolderBadName] = "Il nome contiene un carattere che Windows non consente nei nomi.",
    [TextFolderOtherProduct] =
        "Contiene %1, un altro prodotto. Disinstallalo prima o scegli un'altra cartella.",
    [TextFolderNone] = "Non è stata specificata alcuna cartella.",
    [TextFileInUse] =
        "Il file %1 è in uso da parte di un altro programma.\n\nChiudere il "
        "programma e fare clic su Riprova, oppure su Annulla per interrompere "
        "l'installazione.",
    [TextProgramRunning] =
        "%1 è in esecuzione.\n\nChiudere %1 e fare clic su Riprova, oppure su "
        "Annulla per interrompere l'installazione.",
    [TextDowngrade] =
        "È installata una versione più recente, %1. Disinstallarla prima di "
        "installare %2.",
    [TextAnotherInstall] =
        "È in corso un'altra installazione di %1. Attendere che termini, poi "
        "avviare di nuovo l'installazione.",
    [TextNotEnoughSpace] =
        "Spazio libero insufficiente: richiesti %1, disponibili %2. Liberare "
        "spazio o scegliere un'altra cartella.",
    [TextPackageDamaged] = "Questo programma di installazione è danneggiato. Scaricarlo di nuovo.",
    [TextPackageUnreadable] =
        "Il programma di installazione non riesce a leggere il proprio file "
        "%1. Copiarlo in una cartella del computer e avviarlo da lì.",
    [TextCannotCreateFolder] =
        "Impossibile creare la cartella %1. Scegliere una cartella in cui "
        "si dispone dell'accesso in scrittura.",
    [TextCannotRegister] =
        "Impossibile aggiungere %1 all'elenco dei programmi installati. "
        "Avviare l'installazione come amministratore.",
    [TextOutOfMemory] =
        "Memoria insufficiente. Chiudere altri programmi e avviare di nuovo "
        "l'installazione.",
    [TextSetupCaption] = "Installazione",
    [TextPackageNotSelf] =
        "Il pacchetto %1 non è questo programma di installazione. Avviare direttamente il "
        "programma di installazione.",
    [TextUninstallTempFull] =
        "Impossibile copiare il programma di disinstallazione nella cartella temporanea. Liberare "
        "spazio e riprovare.",
    [TextCannotCreateShortcut] = "Impossibile creare il collegamento %1 nel menu Start.",
    [TextTaskPathSeparator] =
        "La cartella %1 contiene un punto e virgola (;), che la variabile Path non può contenere. "
        "Scegliere un'altra cartella.",
    [TextTaskPathCannot] =
        "Impossibile modificare la variabile Path. Controllarla nelle impostazioni di sistema "
        "oppure avviare l'installazione come utente autorizzato a modificarla.",
    [TextTaskRegistryCannot] =
        "Impossibile scrivere la chiave del Registro di sistema %1. Avviare l'installazione come "
        "utente autorizzato a modificarla.",
    [TextTaskDesktopFolder] = "Impossibile trovare la cartella del desktop per il collegamento.",
    [TextCannotWriteFiles] = "Impossibile scrivere i file: %1\n\nIl disco è pieno?",
    [TextFileInUseRunAgain] =
        "Il file %1 è in uso da parte di un altro programma. Chiudere il programma e avviare di "
        "nuovo l'installazione.",
    [TextCannotPlaceFile] =
        "Impossibile collocare %1. Controllare le autorizzazioni della cartella di installazione.",
    [TextUninstallerDamaged] =
        "Il programma di disinstallazione %1 è danneggiato. Eliminare la "
        "cartella manualmente.",
    [TextCommandLineError] =
        "Riga di comando non valida: %1\n\nEseguire %2 /? per vedere le "
        "opzioni.",
    [TextUsageTitle] = "Uso: %1 [opzioni]",
    [TextUsageSilent] = "automatica: nessuna finestra",
    [TextUsageProgress] = "solo la finestra di avanzamento, nessuna domanda",
    [TextUsageDir] = "installa in questa cartella",
    [TextUsageD] = "lo stesso; ultimo sulla riga, spazi ammessi, senza virgolette",
    [TextUsageLog] = "scrive un registro (/LOG da solo: nella cartella temporanea)",
    [TextUsageDowngrade] = "installa sopra una versione più recente",
    [TextUsageNoRestart] = "accettato; questa installazione non riavvia mai Windows",
    [TextUsageLang] = "la lingua delle finestre: en, de, fr, es, it, pt-BR, pl, ru, ja, zh-CN, ko",
    [TextUsageComponents] = "installa questi componenti",
    [TextUsageRepair] = "ripara la versione installata: rimette i suoi file",
    [TextUsageNoDesktop] = "nessun collegamento sul desktop",
    [TextUsageCurrentUser] = "installa solo per te, dove il programma di installazione lo consente",
    [TextUsageAllUsers] =
        "installa per tutti gli utenti di questo computer (chiede i diritti di amministratore)",
    [TextUsageCloseApplications] =
        "chiude i programmi che tengono aperti i file da sostituire e li riavvia dopo",
    [TextUsageHelp] = "questo testo",
    [TextUsageResult] =
        "Il programma di installazione termina con il suo risultato: 0 installato, 1602 "
        "annullato,\n1603 non riuscito, 1618 è in corso un'altra installazione,\n1638 è installata "
        "una versione più recente.",
};
