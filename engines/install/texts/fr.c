/*
 * Gives the French wording of the installer's windows, messages and usage text, one constant
 * string for each key it names. LanguageFr is 2, so InitTexts skips 2 * TextKeyCount strings, the
 * English and German blocks, and takes the following TextKeyCount as the French texts. From there
 * a text goes through GetText, where an author's override for the same key comes first, and
 * through FormatText when it has placeholders or "%%". The accented letters are UTF-8 and take
 * more than one byte, which does no harm to these functions: they measure in bytes and look only
 * for ASCII characters and the final 0.
 */
#include "engines/install/texts.h"

/* French sets a space before a colon, semicolon or question mark, as in "Éditeur : %1".
   TextReadyProtocol is the exception: its colon belongs to the link type, so "mailto" for %1 must
   read "mailto:" with no space. The size units are translated too (Ko, Mo, Go), so a number
   formatted with TextSizeMB, say "12", gives "12 Mo". "\n\n" leaves an empty line between the
   message and the advice, while the single "\n" in TextUsageResult breaks its lines by hand; the
   line ends of the source add no break. Text put in for a placeholder is copied as it is, so a "%"
   in a path is not expanded again. */
const LanguageTable TextsFr = {
    [TextButtonNext] = "&Suivant >",
    [TextButtonBack] = "< &Précédent",
    [TextButtonInstall] = "&Installer",
    [TextButtonFinish] = "&Terminer",
    [TextButtonClose] = "&Fermer",
    [TextButtonCancel] = "Annuler",
    [TextButtonBrowse] = "&Parcourir...",
    [TextWindowTitle] = "Installation de %1 %2",
    [TextWelcomeTitle] = "Bienvenue dans l'installation de %1",
    [TextWelcomeText] =
        "Ce programme va installer %1 %2 sur votre ordinateur.\n\nFermez les "
        "autres applications avant de continuer.",
    [TextWelcomePublisher] = "Éditeur : %1",
    [TextLicenseTitle] = "Contrat de licence",
    [TextLicenseText] =
        "Lisez le contrat de licence suivant. Vous devez l'accepter pour installer "
        "%1.",
    [TextLicenseAccept] = "J'&accepte les termes du contrat",
    [TextLicenseDecline] = "Je &n'accepte pas les termes du contrat",
    [TextFolderTitle] = "Dossier d'installation",
    [TextFolderText] = "%1 %2 va être installé dans ce dossier.",
    [TextFolderUpgrade] = "La version qui s'y trouve sera remplacée.",
    [TextFolderLabel] = "&Dossier :",
    [TextBrowseTitle] = "Choisissez le dossier de %1. Un dossier nommé %2 y sera créé.",
    [TextSpaceNeeded] = "Espace requis : %1",
    [TextSpaceFree] = "Espace disponible : %1",
    [TextSizeKB] = "%1 Ko",
    [TextSizeMB] = "%1 Mo",
    [TextSizeGB] = "%1 Go",
    [TextComponentsTitle] = "Choix des composants",
    [TextComponentsText] =
        "Cochez les composants à installer ; décochez ceux dont vous ne voulez "
        "pas.",
    [TextComponentRequired] = "%1 (obligatoire)",
    [TextScopeText] = "Installer %1 pour :",
    [TextScopeMe] = "&Moi uniquement",
    [TextScopeEveryone] =
        "&Tous les utilisateurs de cet ordinateur (droits d'administrateur "
        "requis)",
    [TextReadyTitle] = "Prêt à installer",
    [TextReadyText] =
        "L'installation de %1 %2 peut commencer. Cliquez sur Installer pour "
        "commencer, ou sur Précédent pour modifier un choix.",
    [TextReadyFolder] = "Dossier d'installation :",
    [TextReadyComponents] = "Composants :",
    [TextReadyTasks] = "Tâches supplémentaires :",
    [TextTaskDesktop] = "Créer un raccourci sur le &Bureau",
    [TextReadyComponent] = "Installer %1",
    [TextReadyPath] = "Ajouter %1 à la variable Path",
    [TextReadyAssociate] = "Ouvrir les fichiers %1 avec %2",
    [TextReadyProtocol] = "Ouvrir les liens %1: avec %2",
    [TextReadyDesktop] = "Créer le raccourci %1 sur le Bureau",
    [TextProgressText] = "Installation de %1 %2 en cours...",
    [TextProgressPercent] = "%1 %% terminé",
    [TextProgressFile] = "Extraction : %1",
    [TextCancelQuestion] = "Annuler l'installation ?",
    [TextDoneInstalled] = "%1 %2 est installé.",
    [TextDoneLaunch] = "&Lancer %1",
    [TextDoneReadme] = "&Afficher le fichier Lisez-moi",
    [TextDoneCancelled] = "L'installation a été annulée. Rien n'a été modifié.",
    [TextDoneFailed] = "Échec de l'installation : %1\n\nRien n'a été modifié.",
    [TextMaintenanceTitle] = "Réparer ou désinstaller",
    [TextMaintenanceText] = "%1 %2 est déjà installé sur cet ordinateur. Que voulez-vous faire ?",
    [TextMaintenanceRepair] = "&Réparer : rétablir les fichiers manquants ou endommagés",
    [TextMaintenanceModify] = "&Modifier : ajouter ou supprimer des composants",
    [TextMaintenanceUninstall] = "&Désinstaller : supprimer %1 de cet ordinateur",
    [TextUninstallQuestion] = "Supprimer %1 %2 de cet ordinateur ?",
    [TextUninstallProgress] = "Suppression de %1...",
    [TextUninstallDone] = "%1 a été supprimé.",
    [TextUninstallKept] =
        "Ces fichiers ont été modifiés depuis l'installation et ont été "
        "conservés :\n%1",
    [TextUninstallKeptMore] = "et %1 autres",
    [TextSeeLog] = "Le journal détaille chaque étape : %1",
    [TextSetupFailed] = "Échec de l'installation : %1",
    [TextFolderUnusable] = "Ce dossier ne peut pas être utilisé : %1",
    [TextFolderNotAbsolute] = "Indiquez un chemin complet, par exemple C:\\Programmes\\Nom.",
    [TextFolderDriveRoot] = "C'est la racine d'un lecteur. Choisissez un dossier à l'intérieur.",
    [TextFolderWindows] = "C'est le dossier de Windows. Choisissez un autre dossier.",
    [TextFolderProfile] =
        "C'est le dossier de profil d'un utilisateur. Choisissez un dossier à "
        "l'intérieur.",
    [TextFolderBadName] = "Son nom contient un caractère que Windows n'autorise pas dans les noms.",
    [TextFolderOtherProduct] =
        "Il contient %1, un autre produit. Désinstallez-le d'abord ou choisissez un autre dossier.",
    [TextFolderNone] = "Aucun dossier n'est indiqué.",
    [TextFileInUse] =
        "Le fichier %1 est utilisé par un autre programme.\n\nFermez ce programme "
        "et cliquez sur Réessayer, ou sur Annuler pour arrêter l'installation.",
    [TextProgramRunning] =
        "%1 est en cours d'exécution.\n\nFermez %1 et cliquez sur Réessayer, "
        "ou sur Annuler pour arrêter l'installation.",
    [TextDowngrade] =
        "Une version plus récente, %1, est installée. Désinstallez-la d'abord pour "
        "installer %2.",
    [TextAnotherInstall] =
        "Une autre installation de %1 est en cours. Attendez qu'elle se "
        "termine, puis relancez l'installation.",
    [TextNotEnoughSpace] =
        "Espace disque insuffisant : %1 requis, %2 disponibles. Libérez de "
        "l'espace ou choisissez un autre dossier.",
    [TextPackageDamaged] = "Ce programme d'installation est endommagé. Téléchargez-le de nouveau.",
    [TextPackageUnreadable] =
        "Le programme d'installation ne peut pas lire son propre fichier "
        "%1. Copiez-le dans un dossier de cet ordinateur et lancez-le de là.",
    [TextCannotCreateFolder] =
        "Impossible de créer le dossier %1. Choisissez un dossier dans "
        "lequel vous pouvez écrire.",
    [TextCannotRegister] =
        "Impossible d'ajouter %1 à la liste des programmes installés. Lancez "
        "l'installation en tant qu'administrateur.",
    [TextOutOfMemory] =
        "Mémoire insuffisante. Fermez d'autres programmes et relancez "
        "l'installation.",
    [TextSetupCaption] = "Installation",
    [TextPackageNotSelf] =
        "Le paquet %1 n'est pas ce programme d'installation. Lancez le programme d'installation "
        "lui-même.",
    [TextUninstallTempFull] =
        "Impossible de copier le programme de désinstallation dans le dossier temporaire. "
        "Libérez-y de l'espace et réessayez.",
    [TextCannotCreateShortcut] = "Impossible de créer le raccourci %1 dans le menu Démarrer.",
    [TextTaskPathSeparator] =
        "Le dossier %1 contient un point-virgule (;), que la variable Path ne peut pas contenir. "
        "Choisissez un autre dossier.",
    [TextTaskPathCannot] =
        "Impossible de modifier la variable Path. Vérifiez-la dans les paramètres du système, ou "
        "lancez l'installation avec un compte autorisé à la modifier.",
    [TextTaskRegistryCannot] =
        "Impossible d'écrire la clé de Registre %1. Lancez l'installation avec un compte autorisé "
        "à la modifier.",
    [TextTaskDesktopFolder] = "Impossible de trouver le dossier du Bureau pour le raccourci.",
    [TextCannotWriteFiles] = "Impossible d'écrire les fichiers : %1\n\nLe disque est-il plein ?",
    [TextFileInUseRunAgain] =
        "Le fichier %1 est utilisé par un autre programme. Fermez ce programme et relancez "
        "l'installation.",
    [TextCannotPlaceFile] =
        "Impossible de mettre %1 en place. Vérifiez les autorisations du dossier d'installation.",
    [TextUninstallerDamaged] =
        "Le programme de désinstallation %1 est endommagé. Supprimez le "
        "dossier à la main.",
    [TextCommandLineError] =
        "La ligne de commande n'est pas comprise : %1\n\nLancez %2 /? pour "
        "voir les options.",
    [TextUsageTitle] = "Utilisation : %1 [options]",
    [TextUsageSilent] = "silencieux : aucune fenêtre",
    [TextUsageProgress] = "la fenêtre de progression seule, sans questions",
    [TextUsageDir] = "installer dans ce dossier",
    [TextUsageD] = "idem ; en dernier sur la ligne, espaces permis, sans guillemets",
    [TextUsageLog] = "écrire un journal (/LOG seul : dans le dossier temporaire)",
    [TextUsageDowngrade] = "installer par-dessus une version plus récente",
    [TextUsageNoRestart] = "accepté ; cette installation ne redémarre jamais Windows",
    [TextUsageLang] = "la langue des fenêtres : en, de, fr, es, it, pt-BR, pl, ru, ja, zh-CN, ko",
    [TextUsageComponents] = "installer ces composants",
    [TextUsageRepair] = "réparer la version installée : remettre ses fichiers",
    [TextUsageNoDesktop] = "pas de raccourci sur le Bureau",
    [TextUsageCurrentUser] = "installer pour vous seul, si le programme d'installation le permet",
    [TextUsageAllUsers] =
        "installer pour tous les utilisateurs de cet ordinateur (demande les droits "
        "d'administrateur)",
    [TextUsageCloseApplications] =
        "fermer les programmes qui tiennent des fichiers à remplacer, puis les relancer",
    [TextUsageHelp] = "ce texte",
    [TextUsageResult] =
        "Le programme d'installation se termine avec son résultat : 0 installé, 1602 annulé,\n1603 "
        "échec, 1618 une autre installation est en cours,\n1638 une version plus récente est "
        "installée.",
};
