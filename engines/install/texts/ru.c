/*
 * Supplies the Russian wording of the installer as a constant table that is read by text key and
 * never written at run time. The texts are templates: a product name, version, path or size takes
 * the place of %1 or %2 when one is shown. When the run's language is Russian, an override under
 * [ru] beats one under [*] wherever it stands in the override file, because ReadLine ranks the
 * first 2 and the second 1. The winner is kept in the run's Texts object, apart from this table.
 */
#include "engines/install/texts.h"

/* Inserted names can't be declined, so sentences must read properly with %1 exactly as given;
   forms such as "установлен" and "запущен" are masculine whatever the product is called.
   TextUninstallKeptMore puts its number last with no noun after it, which avoids the Russian
   plural forms: 1, 3 and 5 all fit "и ещё %1". Button names inside sentences stand in «», which
   needs no escaping in a C string, and «Установить», «Назад» and «Отмена» must match the button
   labels without their &. Size units are translated too, so 12 in TextSizeMB reads "12 МБ". A key
   not listed is left zero by the initializer. */
const LanguageTable TextsRu = {
    [TextButtonNext] = "&Далее >",
    [TextButtonBack] = "< &Назад",
    [TextButtonInstall] = "&Установить",
    [TextButtonFinish] = "&Готово",
    [TextButtonClose] = "&Закрыть",
    [TextButtonCancel] = "Отмена",
    [TextButtonBrowse] = "&Обзор...",
    [TextWindowTitle] = "Установка — %1 %2",
    [TextWelcomeTitle] = "Вас приветствует мастер установки %1",
    [TextWelcomeText] =
        "Программа установит %1 %2 на ваш компьютер.\n\nПеред продолжением "
        "закройте другие программы.",
    [TextWelcomePublisher] = "Издатель: %1",
    [TextLicenseTitle] = "Лицензионное соглашение",
    [TextLicenseText] =
        "Прочтите следующее лицензионное соглашение. Чтобы установить %1, его "
        "нужно принять.",
    [TextLicenseAccept] = "Я &принимаю условия соглашения",
    [TextLicenseDecline] = "Я &не принимаю условия соглашения",
    [TextFolderTitle] = "Папка установки",
    [TextFolderText] = "%1 %2 будет установлен в эту папку.",
    [TextFolderUpgrade] = "Установленная в ней версия будет заменена.",
    [TextFolderLabel] = "&Папка:",
    [TextBrowseTitle] = "Выберите папку для %1. Программа установки создаст в ней папку %2.",
    [TextSpaceNeeded] = "Требуется на диске: %1",
    [TextSpaceFree] = "Свободно на диске: %1",
    [TextSizeKB] = "%1 КБ",
    [TextSizeMB] = "%1 МБ",
    [TextSizeGB] = "%1 ГБ",
    [TextComponentsTitle] = "Выбор компонентов",
    [TextComponentsText] =
        "Отметьте компоненты, которые нужно установить, и снимите отметку с "
        "ненужных.",
    [TextComponentRequired] = "%1 (обязательно)",
    [TextScopeText] = "Установить %1 для:",
    [TextScopeMe] = "&Только для меня",
    [TextScopeEveryone] = "&Всех пользователей компьютера (нужны права администратора)",
    [TextReadyTitle] = "Всё готово к установке",
    [TextReadyText] =
        "Программа готова установить %1 %2. Нажмите «Установить», чтобы начать, "
        "или «Назад», чтобы что-то изменить.",
    [TextReadyFolder] = "Папка установки:",
    [TextReadyComponents] = "Компоненты:",
    [TextReadyTasks] = "Дополнительные задачи:",
    [TextTaskDesktop] = "Создать значок на &рабочем столе",
    [TextProgressText] = "Установка %1 %2...",
    [TextProgressPercent] = "Выполнено: %1%%",
    [TextProgressFile] = "Распаковка: %1",
    [TextCancelQuestion] = "Прервать установку?",
    [TextDoneInstalled] = "%1 %2 установлен.",
    [TextDoneLaunch] = "&Запустить %1",
    [TextDoneReadme] = "&Показать файл сведений",
    [TextDoneCancelled] = "Установка прервана. Ничего не изменено.",
    [TextDoneFailed] = "Ошибка установки: %1\n\nНичего не изменено.",
    [TextMaintenanceTitle] = "Восстановление или удаление",
    [TextMaintenanceText] = "%1 %2 уже установлен на этом компьютере. Что вы хотите сделать?",
    [TextMaintenanceRepair] = "&Восстановить: вернуть отсутствующие или повреждённые файлы",
    [TextMaintenanceModify] = "&Изменить: добавить или удалить компоненты",
    [TextMaintenanceUninstall] = "&Удалить: удалить %1 с этого компьютера",
    [TextUninstallQuestion] = "Удалить %1 %2 с этого компьютера?",
    [TextUninstallProgress] = "Удаление %1...",
    [TextUninstallDone] = "%1 удалён.",
    [TextUninstallKept] = "Эти файлы были изменены после установки и сохранены:\n%1",
    [TextUninstallKeptMore] = "и ещё %1",
    [TextSeeLog] = "Все шаги описаны в журнале: %1",
    [TextSetupFailed] = "Ошибка установки: %1",
    [TextFolderUnusable] = "Эту папку нельзя использовать: %1",
    [TextFolderNotAbsolute] = "Укажите полный путь, например C:\\Programs\\Название.",
    [TextFolderDriveRoot] = "Это корневая папка диска. Выберите папку внутри неё.",
    [TextFolderWindows] = "Это папка Windows. Выберите другую папку.",
    [TextFolderProfile] = "Это папка профиля пользователя. Выберите папку внутри неё.",
    [TextFolderBadName] = "Имя содержит символ, недопустимый в именах Windows.",
    [TextFolderNone] = "Папка не указана.",
    [TextFileInUse] =
        "Файл %1 используется другой программой.\n\nЗакройте эту программу и "
        "нажмите «Повторить» или нажмите «Отмена», чтобы прервать установку.",
    [TextProgramRunning] =
        "%1 запущен.\n\nЗакройте %1 и нажмите «Повторить» или нажмите "
        "«Отмена», чтобы прервать установку.",
    [TextDowngrade] =
        "Установлена более новая версия, %1. Чтобы установить %2, сначала удалите "
        "её.",
    [TextAnotherInstall] =
        "Уже идёт другая установка %1. Дождитесь её окончания и запустите "
        "установку снова.",
    [TextNotEnoughSpace] =
        "Недостаточно места на диске: требуется %1, свободно %2. Освободите "
        "место или выберите другую папку.",
    [TextPackageDamaged] = "Программа установки повреждена. Скачайте её заново.",
    [TextPackageUnreadable] =
        "Программа установки не может прочитать свой файл %1. Скопируйте "
        "его в папку на этом компьютере и запустите оттуда.",
    [TextCannotCreateFolder] =
        "Не удаётся создать папку %1. Выберите папку, в которую у вас "
        "есть право записи.",
    [TextCannotRegister] =
        "Не удаётся добавить %1 в список установленных программ. Запустите "
        "установку от имени администратора.",
    [TextOutOfMemory] =
        "Недостаточно памяти. Закройте другие программы и запустите установку "
        "снова.",
    [TextSetupCaption] = "Установка",
    [TextPackageNotSelf] =
        "Пакет %1 не является этой программой установки. Запустите саму программу установки.",
    [TextUninstallTempFull] =
        "Не удаётся скопировать программу удаления во временную папку. Освободите в ней место и "
        "повторите попытку.",
    [TextCannotCreateShortcut] = "Не удаётся создать ярлык %1 в меню «Пуск».",
    [TextCannotWriteFiles] = "Не удаётся записать файлы: %1\n\nВозможно, диск заполнен.",
    [TextFileInUseRunAgain] =
        "Файл %1 используется другой программой. Закройте эту программу и запустите установку "
        "снова.",
    [TextCannotPlaceFile] =
        "Не удаётся поместить %1 на место. Проверьте права доступа к папке установки.",
    [TextUninstallerDamaged] = "Программа удаления %1 повреждена. Удалите папку вручную.",
    [TextCommandLineError] =
        "Командная строка не распознана: %1\n\nЗапустите %2 /?, чтобы "
        "увидеть параметры.",
    [TextUsageTitle] = "Использование: %1 [параметры]",
    [TextUsageSilent] = "без окон",
    [TextUsageProgress] = "только окно хода установки, без вопросов",
    [TextUsageDir] = "установить в эту папку",
    [TextUsageD] = "то же; последним в строке, пробелы допустимы, без кавычек",
    [TextUsageLog] = "вести журнал (/LOG без пути: во временной папке)",
    [TextUsageDowngrade] = "установить поверх более новой версии",
    [TextUsageNoRestart] = "принимается; эта установка никогда не перезапускает Windows",
    [TextUsageLang] = "язык окон: en, de, fr, es, it, pt-BR, pl, ru, ja, zh-CN, ko",
    [TextUsageComponents] = "установить эти компоненты",
    [TextUsageNoDesktop] = "без значка на рабочем столе",
    [TextUsageHelp] = "эта справка",
};
