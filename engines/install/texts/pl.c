#include "engines/install/texts.h"

const LanguageTable TextsPl = {
    [TextButtonNext] = "&Dalej >",
    [TextButtonBack] = "< &Wstecz",
    [TextButtonInstall] = "&Instaluj",
    [TextButtonFinish] = "&Zakończ",
    [TextButtonClose] = "Za&mknij",
    [TextButtonCancel] = "Anuluj",
    [TextButtonBrowse] = "&Przeglądaj...",
    [TextWindowTitle] = "Instalator programu %1 %2",
    [TextWelcomeTitle] = "Witamy w instalatorze programu %1",
    [TextWelcomeText] =
        "Instalator zainstaluje program %1 %2 na tym komputerze.\n\nPrzed "
        "kontynuowaniem zamknij inne programy.",
    [TextWelcomePublisher] = "Wydawca: %1",
    [TextLicenseTitle] = "Umowa licencyjna",
    [TextLicenseText] =
        "Przeczytaj poniższą umowę licencyjną. Aby zainstalować program %1, "
        "musisz ją zaakceptować.",
    [TextLicenseAccept] = "&Akceptuję warunki umowy",
    [TextLicenseDecline] = "&Nie akceptuję warunków umowy",
    [TextFolderTitle] = "Folder instalacji",
    [TextFolderText] = "Program %1 %2 zostanie zainstalowany w tym folderze.",
    [TextFolderUpgrade] = "Zainstalowana w nim wersja zostanie zastąpiona.",
    [TextFolderLabel] = "&Folder:",
    [TextBrowseTitle] = "Wybierz folder dla programu %1. Instalator utworzy w nim folder %2.",
    [TextSpaceNeeded] = "Wymagane miejsce: %1",
    [TextSpaceFree] = "Wolne miejsce: %1",
    [TextSizeKB] = "%1 KB",
    [TextSizeMB] = "%1 MB",
    [TextSizeGB] = "%1 GB",
    [TextComponentsTitle] = "Wybór składników",
    [TextComponentsText] = "Zaznacz składniki do zainstalowania; odznacz te, których nie chcesz.",
    [TextComponentRequired] = "%1 (wymagany)",
    [TextScopeText] = "Zainstaluj program %1 dla:",
    [TextScopeMe] = "&Tylko dla mnie",
    [TextScopeEveryone] =
        "&Wszystkich użytkowników tego komputera (wymaga uprawnień "
        "administratora)",
    [TextReadyTitle] = "Gotowy do instalacji",
    [TextReadyText] =
        "Instalator jest gotowy do zainstalowania programu %1 %2. Kliknij "
        "Instaluj, aby rozpocząć, lub Wstecz, aby coś zmienić.",
    [TextReadyFolder] = "Folder instalacji:",
    [TextReadyComponents] = "Składniki:",
    [TextReadyTasks] = "Dodatkowe zadania:",
    [TextTaskDesktop] = "Utwórz skrót na &pulpicie",
    [TextReadyComponent] = "Zainstaluj %1",
    [TextReadyPath] = "Dodaj %1 do zmiennej Path",
    [TextReadyAssociate] = "Otwieraj pliki %1 za pomocą %2",
    [TextReadyProtocol] = "Otwieraj linki %1: za pomocą %2",
    [TextReadyDesktop] = "Utwórz skrót %1 na pulpicie",
    [TextProgressText] = "Trwa instalowanie programu %1 %2...",
    [TextProgressPercent] = "Ukończono %1%%",
    [TextProgressFile] = "Wypakowywanie: %1",
    [TextCancelQuestion] = "Anulować instalację?",
    [TextDoneInstalled] = "Program %1 %2 został zainstalowany.",
    [TextDoneLaunch] = "&Uruchom program %1",
    [TextDoneReadme] = "&Pokaż plik Czytaj to",
    [TextDoneCancelled] = "Instalacja została anulowana. Nic nie zostało zmienione.",
    [TextDoneFailed] = "Instalacja nie powiodła się: %1\n\nNic nie zostało zmienione.",
    [TextMaintenanceTitle] = "Naprawa lub dezinstalacja",
    [TextMaintenanceText] =
        "Program %1 %2 jest już zainstalowany na tym komputerze. Co chcesz "
        "zrobić?",
    [TextMaintenanceRepair] = "&Napraw: przywróć brakujące lub uszkodzone pliki",
    [TextMaintenanceModify] = "&Modyfikuj: dodaj lub usuń składniki",
    [TextMaintenanceUninstall] = "&Odinstaluj: usuń program %1 z tego komputera",
    [TextUninstallQuestion] = "Usunąć program %1 %2 z tego komputera?",
    [TextUninstallProgress] = "Trwa usuwanie programu %1...",
    [TextUninstallDone] = "Program %1 został usunięty.",
    [TextUninstallKept] = "Te pliki zostały zmienione po instalacji i pozostawiono je:\n%1",
    [TextUninstallKeptMore] = "i %1 innych",
    [TextSeeLog] = "Dziennik opisuje każdy krok: %1",
    [TextSetupFailed] = "Instalacja nie powiodła się: %1",
    [TextFolderUnusable] = "Nie można użyć tego folderu: %1",
    [TextFolderNotAbsolute] = "Podaj pełną ścieżkę, np. C:\\Programy\\Nazwa.",
    [TextFolderDriveRoot] = "To katalog główny dysku. Wybierz folder wewnątrz niego.",
    [TextFolderWindows] = "To folder systemu Windows. Wybierz inny folder.",
    [TextFolderProfile] = "To folder profilu użytkownika. Wybierz folder wewnątrz niego.",
    [TextFolderBadName] = "Nazwa zawiera znak, na który system Windows nie pozwala w nazwach.",
    [TextFolderOtherProduct] =
        "Zawiera %1, inny produkt. Najpierw go odinstaluj lub wybierz inny folder.",
    [TextFolderNone] = "Nie podano folderu.",
    [TextFileInUse] =
        "Plik %1 jest używany przez inny program.\n\nZamknij ten program i kliknij "
        "Ponów albo Anuluj, aby przerwać instalację.",
    [TextProgramRunning] =
        "Program %1 jest uruchomiony.\n\nZamknij program %1 i kliknij Ponów "
        "albo Anuluj, aby przerwać instalację.",
    [TextDowngrade] =
        "Zainstalowana jest nowsza wersja, %1. Najpierw ją odinstaluj, aby "
        "zainstalować wersję %2.",
    [TextAnotherInstall] =
        "Trwa inna instalacja programu %1. Poczekaj na jej zakończenie i "
        "uruchom instalator ponownie.",
    [TextNotEnoughSpace] =
        "Za mało wolnego miejsca: potrzeba %1, wolne %2. Zwolnij miejsce lub "
        "wybierz inny folder.",
    [TextPackageDamaged] = "Ten instalator jest uszkodzony. Pobierz go ponownie.",
    [TextPackageUnreadable] =
        "Instalator nie może odczytać własnego pliku %1. Skopiuj go do "
        "folderu na tym komputerze i uruchom stamtąd.",
    [TextCannotCreateFolder] =
        "Nie można utworzyć folderu %1. Wybierz folder, w którym masz "
        "prawo zapisu.",
    [TextCannotRegister] =
        "Nie można dodać programu %1 do listy zainstalowanych programów. "
        "Uruchom instalator jako administrator.",
    [TextOutOfMemory] = "Za mało pamięci. Zamknij inne programy i uruchom instalator ponownie.",
    [TextSetupCaption] = "Instalator",
    [TextPackageNotSelf] = "Pakiet %1 nie jest tym instalatorem. Uruchom sam instalator.",
    [TextUninstallTempFull] =
        "Nie można skopiować deinstalatora do folderu tymczasowego. Zwolnij w nim miejsce i "
        "spróbuj ponownie.",
    [TextCannotCreateShortcut] = "Nie można utworzyć skrótu %1 w menu Start.",
    [TextTaskPathSeparator] =
        "Folder %1 zawiera średnik (;), którego nie może zawierać zmienna Path. Wybierz inny "
        "folder.",
    [TextTaskPathCannot] =
        "Nie można zmienić zmiennej Path. Sprawdź ją w ustawieniach systemu lub uruchom instalator "
        "jako użytkownik, który może ją zmienić.",
    [TextTaskRegistryCannot] =
        "Nie można zapisać klucza rejestru %1. Uruchom instalator jako użytkownik, który może go "
        "zmienić.",
    [TextTaskDesktopFolder] = "Nie można znaleźć folderu pulpitu dla skrótu.",
    [TextCannotWriteFiles] = "Nie można zapisać plików: %1\n\nCzy dysk jest pełny?",
    [TextFileInUseRunAgain] =
        "Plik %1 jest używany przez inny program. Zamknij ten program i uruchom instalator "
        "ponownie.",
    [TextCannotPlaceFile] =
        "Nie można umieścić pliku %1 na miejscu. Sprawdź uprawnienia folderu instalacji.",
    [TextUninstallerDamaged] = "Deinstalator %1 jest uszkodzony. Usuń folder ręcznie.",
    [TextCommandLineError] =
        "Nie rozpoznano wiersza polecenia: %1\n\nUruchom %2 /?, aby "
        "zobaczyć opcje.",
    [TextUsageTitle] = "Użycie: %1 [opcje]",
    [TextUsageSilent] = "cicha: bez żadnego okna",
    [TextUsageProgress] = "tylko okno postępu, bez pytań",
    [TextUsageDir] = "zainstaluj w tym folderze",
    [TextUsageD] = "to samo; na końcu wiersza, spacje dozwolone, bez cudzysłowów",
    [TextUsageLog] = "zapisz dziennik (samo /LOG: w folderze tymczasowym)",
    [TextUsageDowngrade] = "zainstaluj na nowszej wersji",
    [TextUsageNoRestart] = "akceptowane; ten instalator nigdy nie uruchamia ponownie Windows",
    [TextUsageLang] = "język okien: en, de, fr, es, it, pt-BR, pl, ru, ja, zh-CN, ko",
    [TextUsageComponents] = "zainstaluj te składniki",
    [TextUsageRepair] = "napraw zainstalowaną wersję: przywróć jej pliki",
    [TextUsageNoDesktop] = "bez skrótu na pulpicie",
    [TextUsageCurrentUser] = "zainstaluj tylko dla siebie, jeśli instalator pozwala wybrać",
    [TextUsageAllUsers] =
        "zainstaluj dla wszystkich użytkowników tego komputera (wymaga uprawnień administratora)",
    [TextUsageCloseApplications] =
        "zamknij programy, które trzymają pliki do zastąpienia, i uruchom je potem ponownie",
    [TextUsageHelp] = "ten tekst",
    [TextUsageResult] =
        "Instalator kończy się swoim wynikiem: 0 zainstalowano, 1602 anulowano,\n1603 błąd, 1618 "
        "trwa inna instalacja,\n1638 zainstalowana jest nowsza wersja.",
};
