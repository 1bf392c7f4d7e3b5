/*
 * Holds the German wording of the installer's pages, buttons, errors and command line help as
 * constant data, with no code of its own. At run time InitTexts finds German in the expanded
 * stream by counting strings: LanguageDe is 1, so it steps over one block of TextKeyCount English
 * strings and points Table at the next TextKeyCount. GetText then hands out an entry unless an
 * author's override replaces it, and FormatText fills in the placeholders. Since strings are found
 * by their 0 bytes, a text must not contain "\0", or each text after it would move to the wrong
 * key.
 */
#include "engines/install/texts.h"

/* Array designators tie each text to its key, so the entries may stand in another order than the
   enum, but a key left out would be a null pointer, and the file must be built as C. "%%" gives
   one percent sign: with "40", TextProgressPercent becomes "40 % abgeschlossen", 18 bytes and the
   final 0. "&" marks the access key of a Windows control, on the n in "Ä&ndern". TextReadyText
   quotes the captions of TextButtonInstall and TextButtonBack, so change them together. In wrapped
   literals keep the space at the break, because C joins the pieces with nothing between. */
const LanguageTable TextsDe = {
    [TextButtonNext] = "&Weiter >",
    [TextButtonBack] = "< &Zurück",
    [TextButtonInstall] = "&Installieren",
    [TextButtonFinish] = "&Fertig stellen",
    [TextButtonClose] = "&Schließen",
    [TextButtonCancel] = "Abbrechen",
    [TextButtonBrowse] = "&Durchsuchen...",
    [TextWindowTitle] = "Setup – %1 %2",
    [TextWelcomeTitle] = "Willkommen beim Setup von %1",
    [TextWelcomeText] =
        "Das Setup installiert %1 %2 auf Ihrem Computer.\n\nSchließen Sie andere "
        "Programme, bevor Sie fortfahren.",
    [TextWelcomePublisher] = "Herausgeber: %1",
    [TextLicenseTitle] = "Lizenzvereinbarung",
    [TextLicenseText] =
        "Lesen Sie die folgende Lizenzvereinbarung. Sie müssen sie annehmen, um %1 "
        "zu installieren.",
    [TextLicenseAccept] = "Ich &akzeptiere die Vereinbarung",
    [TextLicenseDecline] = "Ich akzeptiere die Vereinbarung &nicht",
    [TextFolderTitle] = "Zielordner",
    [TextFolderText] = "Das Setup installiert %1 %2 in diesen Ordner.",
    [TextFolderUpgrade] = "Die dort installierte Version wird ersetzt.",
    [TextFolderLabel] = "&Ordner:",
    [TextBrowseTitle] =
        "Wählen Sie den Ordner für %1. Das Setup legt darin einen Ordner namens %2 "
        "an.",
    [TextSpaceNeeded] = "Benötigter Speicherplatz: %1",
    [TextSpaceFree] = "Verfügbarer Speicherplatz: %1",
    [TextSizeKB] = "%1 KB",
    [TextSizeMB] = "%1 MB",
    [TextSizeGB] = "%1 GB",
    [TextComponentsTitle] = "Komponenten auswählen",
    [TextComponentsText] = "Wählen Sie die Komponenten, die installiert werden sollen.",
    [TextComponentRequired] = "%1 (erforderlich)",
    [TextScopeText] = "%1 installieren für:",
    [TextScopeMe] = "&Nur für mich",
    [TextScopeEveryone] = "&Alle Benutzer dieses Computers (Administratorrechte erforderlich)",
    [TextReadyTitle] = "Bereit zur Installation",
    [TextReadyText] =
        "Das Setup kann %1 %2 jetzt installieren. Klicken Sie auf „Installieren“, "
        "um zu beginnen, oder auf „Zurück“, um etwas zu ändern.",
    [TextReadyFolder] = "Zielordner:",
    [TextReadyComponents] = "Komponenten:",
    [TextReadyTasks] = "Zusätzliche Aufgaben:",
    [TextTaskDesktop] = "&Desktopverknüpfung erstellen",
    [TextReadyComponent] = "%1 installieren",
    [TextReadyPath] = "%1 zur Umgebungsvariablen Path hinzufügen",
    [TextReadyAssociate] = "%1-Dateien mit %2 öffnen",
    [TextReadyProtocol] = "Links vom Typ %1: mit %2 öffnen",
    [TextReadyDesktop] = "Verknüpfung %1 auf dem Desktop erstellen",
    [TextProgressText] = "%1 %2 wird installiert...",
    [TextProgressPercent] = "%1 %% abgeschlossen",
    [TextProgressFile] = "Entpacken: %1",
    [TextCancelQuestion] = "Installation abbrechen?",
    [TextDoneInstalled] = "%1 %2 wurde installiert.",
    [TextDoneLaunch] = "%1 &starten",
    [TextDoneReadme] = "&Infodatei anzeigen",
    [TextDoneCancelled] = "Die Installation wurde abgebrochen. Es wurde nichts geändert.",
    [TextDoneFailed] = "Setup fehlgeschlagen: %1\n\nEs wurde nichts geändert.",
    [TextMaintenanceTitle] = "Reparieren oder deinstallieren",
    [TextMaintenanceText] =
        "%1 %2 ist auf diesem Computer bereits installiert. Was möchten Sie "
        "tun?",
    [TextMaintenanceRepair] = "&Reparieren: fehlende oder beschädigte Dateien wiederherstellen",
    [TextMaintenanceModify] = "Ä&ndern: Komponenten hinzufügen oder entfernen",
    [TextMaintenanceUninstall] = "&Deinstallieren: %1 von diesem Computer entfernen",
    [TextUninstallQuestion] = "%1 %2 von diesem Computer entfernen?",
    [TextUninstallProgress] = "%1 wird entfernt...",
    [TextUninstallDone] = "%1 wurde entfernt.",
    [TextUninstallKept] =
        "Diese Dateien wurden seit der Installation geändert und deshalb "
        "behalten:\n%1",
    [TextUninstallKeptMore] = "und %1 weitere",
    [TextSeeLog] = "Das Protokoll nennt jeden Schritt: %1",
    [TextSetupFailed] = "Setup fehlgeschlagen: %1",
    [TextFolderUnusable] = "Dieser Ordner kann nicht verwendet werden: %1",
    [TextFolderNotAbsolute] = "Geben Sie einen vollständigen Pfad an, etwa C:\\Programme\\Name.",
    [TextFolderDriveRoot] =
        "Es ist das Stammverzeichnis eines Laufwerks. Wählen Sie einen Ordner "
        "darin.",
    [TextFolderWindows] = "Es ist der Windows-Ordner. Wählen Sie einen anderen Ordner.",
    [TextFolderProfile] = "Es ist der Profilordner eines Benutzers. Wählen Sie einen Ordner darin.",
    [TextFolderBadName] = "Der Name enthält ein Zeichen, das Windows in Namen nicht zulässt.",
    [TextFolderOtherProduct] =
        "Er enthält %1, ein anderes Produkt. Deinstallieren Sie es zuerst oder wählen Sie einen "
        "anderen Ordner.",
    [TextFolderNone] = "Es ist kein Ordner angegeben.",
    [TextFileInUse] =
        "Die Datei %1 wird von einem anderen Programm verwendet.\n\nSchließen Sie "
        "dieses Programm und klicken Sie auf „Wiederholen“, oder auf „Abbrechen“, "
        "um die Installation zu beenden.",
    [TextProgramRunning] =
        "%1 wird ausgeführt.\n\nSchließen Sie %1 und klicken Sie auf "
        "„Wiederholen“, oder auf „Abbrechen“, um die Installation zu beenden.",
    [TextDowngrade] =
        "Eine neuere Version, %1, ist installiert. Deinstallieren Sie sie zuerst, "
        "um %2 zu installieren.",
    [TextAnotherInstall] =
        "Eine andere Installation von %1 läuft gerade. Warten Sie, bis sie "
        "beendet ist, und starten Sie das Setup dann erneut.",
    [TextNotEnoughSpace] =
        "Nicht genügend Speicherplatz: %1 benötigt, %2 verfügbar. Geben Sie "
        "Speicherplatz frei oder wählen Sie einen anderen Ordner.",
    [TextPackageDamaged] = "Dieses Setup-Programm ist beschädigt. Laden Sie es erneut herunter.",
    [TextPackageUnreadable] =
        "Das Setup kann seine eigene Datei %1 nicht lesen. Kopieren Sie sie "
        "in einen Ordner auf diesem Computer und starten Sie sie dort.",
    [TextCannotCreateFolder] =
        "Das Setup kann den Ordner %1 nicht erstellen. Wählen Sie einen "
        "Ordner, in den Sie schreiben dürfen.",
    [TextCannotRegister] =
        "Das Setup kann %1 nicht in die Liste der installierten Programme "
        "eintragen. Starten Sie das Setup als Administrator.",
    [TextOutOfMemory] =
        "Nicht genügend Arbeitsspeicher. Schließen Sie andere Programme und "
        "starten Sie das Setup erneut.",
    [TextSetupCaption] = "Setup",
    [TextPackageNotSelf] =
        "Das Paket %1 ist nicht dieses Setup-Programm. Starten Sie das Setup-Programm selbst.",
    [TextUninstallTempFull] =
        "Das Deinstallationsprogramm kann nicht in den temporären Ordner kopiert werden. Geben Sie "
        "dort Speicherplatz frei und versuchen Sie es erneut.",
    [TextCannotCreateShortcut] = "Das Setup kann die Verknüpfung %1 im Startmenü nicht erstellen.",
    [TextTaskPathSeparator] =
        "Der Ordner %1 enthält ein Semikolon (;), das in der Umgebungsvariablen Path nicht stehen "
        "kann. Wählen Sie einen anderen Ordner.",
    [TextTaskPathCannot] =
        "Das Setup kann die Umgebungsvariable Path nicht ändern. Prüfen Sie sie in den "
        "Systemeinstellungen, oder führen Sie das Setup als Benutzer aus, der sie ändern darf.",
    [TextTaskRegistryCannot] =
        "Das Setup kann den Registrierungsschlüssel %1 nicht schreiben. Führen Sie das Setup als "
        "Benutzer aus, der ihn ändern darf.",
    [TextTaskDesktopFolder] = "Das Setup findet den Desktopordner für die Verknüpfung nicht.",
    [TextCannotWriteFiles] =
        "Das Setup kann die Dateien nicht schreiben: %1\n\nIst der Datenträger voll?",
    [TextFileInUseRunAgain] =
        "Die Datei %1 wird von einem anderen Programm verwendet. Schließen Sie dieses Programm und "
        "starten Sie das Setup erneut.",
    [TextCannotPlaceFile] =
        "Das Setup kann %1 nicht an seinen Platz bringen. Prüfen Sie die Berechtigungen des "
        "Zielordners.",
    [TextUninstallerDamaged] =
        "Das Deinstallationsprogramm %1 ist beschädigt. Löschen Sie den "
        "Ordner von Hand.",
    [TextCommandLineError] =
        "Die Befehlszeile ist ungültig: %1\n\nStarten Sie %2 /?, um die "
        "Optionen zu sehen.",
    [TextUsageTitle] = "Aufruf: %1 [Optionen]",
    [TextUsageSilent] = "unbeaufsichtigt: kein Fenster",
    [TextUsageProgress] = "nur das Fortschrittsfenster, keine Fragen",
    [TextUsageDir] = "in diesen Ordner installieren",
    [TextUsageD] =
        "dasselbe; als Letztes in der Zeile, Leerzeichen erlaubt, keine Anführungszeichen",
    [TextUsageLog] = "ein Protokoll schreiben (/LOG allein: in den temporären Ordner)",
    [TextUsageDowngrade] = "über eine neuere Version installieren",
    [TextUsageNoRestart] = "wird angenommen; dieses Setup startet Windows nie neu",
    [TextUsageLang] = "die Sprache der Fenster: en, de, fr, es, it, pt-BR, pl, ru, ja, zh-CN, ko",
    [TextUsageComponents] = "diese Komponenten installieren",
    [TextUsageRepair] = "die installierte Version reparieren: ihre Dateien zurücklegen",
    [TextUsageNoDesktop] = "keine Desktopverknüpfung",
    [TextUsageCurrentUser] = "nur für Sie installieren, wo das Setup die Wahl lässt",
    [TextUsageAllUsers] =
        "für alle Benutzer dieses Computers installieren (fragt nach Administratorrechten)",
    [TextUsageCloseApplications] =
        "Programme schließen, die zu ersetzende Dateien geöffnet halten, und danach neu starten",
    [TextUsageHelp] = "dieser Text",
    [TextUsageResult] =
        "Das Setup endet mit seinem Ergebnis: 0 installiert, 1602 abgebrochen,\n1603 "
        "fehlgeschlagen, 1618 eine andere Installation läuft,\n1638 eine neuere Version ist "
        "installiert.",
};
