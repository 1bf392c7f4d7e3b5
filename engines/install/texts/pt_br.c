/*
 * Supplies the Brazilian Portuguese wording of the installer's windows, messages and command-line
 * help as one constant table, indexed by text key. It holds data only: whoever shows a text looks
 * it up by key and puts the run's values in place of %1 and %2. Overrides read by
 * ReadTextOverrides go into the run's Texts object, so this table stays as it is whatever an
 * override file says. That reader checks an override's placeholders against the English text, not
 * against this wording, so a translation here should carry the same placeholder numbers as its
 * English entry.
 */
#include "engines/install/texts.h"

/* Designated initializers tie each text to its key, so order here is free, but a key given twice
   keeps the later text and one left out is zero. Placeholders go by number, so a sentence may
   reorder or repeat them: TextProgramRunning uses %1 twice. Adjacent literals join with nothing
   between, hence the space ending "Feche " before "os outros". An & marks the next letter as the
   Windows access key. TextReadyText quotes the Instalar and Voltar buttons, so relabel them
   together. Switches such as /LOG, language codes and the result numbers in TextUsageResult are
   literal values, not words to translate. */
const LanguageTable TextsPtBr = {
    [TextButtonNext] = "&Avançar >",
    [TextButtonBack] = "< &Voltar",
    [TextButtonInstall] = "&Instalar",
    [TextButtonFinish] = "&Concluir",
    [TextButtonClose] = "&Fechar",
    [TextButtonCancel] = "Cancelar",
    [TextButtonBrowse] = "&Procurar...",
    [TextWindowTitle] = "Instalação do %1 %2",
    [TextWelcomeTitle] = "Bem-vindo à instalação do %1",
    [TextWelcomeText] =
        "O programa de instalação instalará o %1 %2 no seu computador.\n\nFeche "
        "os outros programas antes de continuar.",
    [TextWelcomePublisher] = "Fornecedor: %1",
    [TextLicenseTitle] = "Contrato de Licença",
    [TextLicenseText] =
        "Leia o contrato de licença a seguir. Você precisa aceitá-lo para instalar "
        "o %1.",
    [TextLicenseAccept] = "Eu &aceito o contrato",
    [TextLicenseDecline] = "Eu &não aceito o contrato",
    [TextFolderTitle] = "Pasta de instalação",
    [TextFolderText] = "O %1 %2 será instalado nesta pasta.",
    [TextFolderUpgrade] = "A versão instalada nela será substituída.",
    [TextFolderLabel] = "&Pasta:",
    [TextBrowseTitle] = "Escolha a pasta do %1. Uma pasta chamada %2 será criada dentro dela.",
    [TextSpaceNeeded] = "Espaço necessário: %1",
    [TextSpaceFree] = "Espaço disponível: %1",
    [TextSizeKB] = "%1 KB",
    [TextSizeMB] = "%1 MB",
    [TextSizeGB] = "%1 GB",
    [TextComponentsTitle] = "Selecionar Componentes",
    [TextComponentsText] =
        "Marque os componentes que deseja instalar e desmarque os que não "
        "deseja.",
    [TextComponentRequired] = "%1 (obrigatório)",
    [TextScopeText] = "Instalar o %1 para:",
    [TextScopeMe] = "&Somente para mim",
    [TextScopeEveryone] = "&Todos os usuários deste computador (requer direitos de administrador)",
    [TextReadyTitle] = "Pronto para Instalar",
    [TextReadyText] =
        "Tudo pronto para instalar o %1 %2. Clique em Instalar para começar ou em "
        "Voltar para alterar alguma escolha.",
    [TextReadyFolder] = "Pasta de instalação:",
    [TextReadyComponents] = "Componentes:",
    [TextReadyTasks] = "Tarefas adicionais:",
    [TextTaskDesktop] = "Criar um atalho na área de &trabalho",
    [TextReadyComponent] = "Instalar %1",
    [TextReadyPath] = "Adicionar %1 à variável Path",
    [TextReadyAssociate] = "Abrir arquivos %1 com %2",
    [TextReadyProtocol] = "Abrir links %1: com %2",
    [TextReadyDesktop] = "Criar o atalho %1 na área de trabalho",
    [TextProgressText] = "Instalando o %1 %2...",
    [TextProgressPercent] = "%1%% concluído",
    [TextProgressFile] = "Extraindo: %1",
    [TextCancelQuestion] = "Cancelar a instalação?",
    [TextDoneInstalled] = "O %1 %2 foi instalado.",
    [TextDoneLaunch] = "&Executar o %1",
    [TextDoneReadme] = "&Ver o arquivo Leiame",
    [TextDoneCancelled] = "A instalação foi cancelada. Nada foi alterado.",
    [TextDoneFailed] = "Falha na instalação: %1\n\nNada foi alterado.",
    [TextMaintenanceTitle] = "Reparar ou Desinstalar",
    [TextMaintenanceText] = "O %1 %2 já está instalado neste computador. O que você deseja fazer?",
    [TextMaintenanceRepair] = "&Reparar: restaurar arquivos ausentes ou danificados",
    [TextMaintenanceModify] = "&Modificar: adicionar ou remover componentes",
    [TextMaintenanceUninstall] = "&Desinstalar: remover o %1 deste computador",
    [TextUninstallQuestion] = "Remover o %1 %2 deste computador?",
    [TextUninstallProgress] = "Removendo o %1...",
    [TextUninstallDone] = "O %1 foi removido.",
    [TextUninstallKept] =
        "Estes arquivos foram alterados depois da instalação e foram "
        "mantidos:\n%1",
    [TextUninstallKeptMore] = "e mais %1",
    [TextSeeLog] = "O log descreve cada etapa: %1",
    [TextSetupFailed] = "Falha na instalação: %1",
    [TextFolderUnusable] = "Não é possível usar esta pasta: %1",
    [TextFolderNotAbsolute] = "Informe um caminho completo, como C:\\Programas\\Nome.",
    [TextFolderDriveRoot] = "É a raiz de uma unidade. Escolha uma pasta dentro dela.",
    [TextFolderWindows] = "É a pasta do Windows. Escolha outra pasta.",
    [TextFolderProfile] = "É a pasta de perfil de um usuário. Escolha uma pasta dentro dela.",
    [TextFolderBadName] = "O nome contém um caractere que o Windows não permite em nomes.",
    [TextFolderOtherProduct] =
        "Ela contém %1, outro produto. Desinstale-o primeiro ou escolha outra pasta.",
    [TextFolderNone] = "Nenhuma pasta foi informada.",
    [TextFileInUse] =
        "O arquivo %1 está sendo usado por outro programa.\n\nFeche esse programa e "
        "clique em Repetir, ou em Cancelar para interromper a instalação.",
    [TextProgramRunning] =
        "O %1 está em execução.\n\nFeche o %1 e clique em Repetir, ou em "
        "Cancelar para interromper a instalação.",
    [TextDowngrade] =
        "Uma versão mais recente, %1, está instalada. Desinstale-a primeiro para "
        "instalar a %2.",
    [TextAnotherInstall] =
        "Outra instalação do %1 está em andamento. Aguarde o término e execute "
        "a instalação novamente.",
    [TextNotEnoughSpace] =
        "Não há espaço livre suficiente: %1 necessários, %2 disponíveis. "
        "Libere espaço ou escolha outra pasta.",
    [TextPackageDamaged] = "Este programa de instalação está danificado. Baixe-o novamente.",
    [TextPackageUnreadable] =
        "O programa de instalação não consegue ler o próprio arquivo %1. "
        "Copie-o para uma pasta deste computador e execute-o de lá.",
    [TextCannotCreateFolder] =
        "Não é possível criar a pasta %1. Escolha uma pasta na qual você "
        "possa gravar.",
    [TextCannotRegister] =
        "Não é possível adicionar o %1 à lista de programas instalados. "
        "Execute a instalação como administrador.",
    [TextOutOfMemory] =
        "Memória insuficiente. Feche outros programas e execute a instalação "
        "novamente.",
    [TextSetupCaption] = "Instalação",
    [TextPackageNotSelf] =
        "O pacote %1 não é este programa de instalação. Execute o próprio programa de instalação.",
    [TextUninstallTempFull] =
        "Não é possível copiar o desinstalador para a pasta temporária. Libere espaço nela e tente "
        "novamente.",
    [TextCannotCreateShortcut] = "Não é possível criar o atalho %1 no menu Iniciar.",
    [TextTaskPathSeparator] =
        "A pasta %1 contém um ponto e vírgula (;), que a variável Path não aceita. Escolha outra "
        "pasta.",
    [TextTaskPathCannot] =
        "Não é possível alterar a variável Path. Verifique-a nas configurações do sistema ou "
        "execute a instalação como um usuário que possa alterá-la.",
    [TextTaskRegistryCannot] =
        "Não é possível gravar a chave do Registro %1. Execute a instalação como um usuário que "
        "possa alterá-la.",
    [TextTaskDesktopFolder] = "Não é possível encontrar a pasta da área de trabalho para o atalho.",
    [TextCannotWriteFiles] = "Não é possível gravar os arquivos: %1\n\nO disco está cheio?",
    [TextFileInUseRunAgain] =
        "O arquivo %1 está sendo usado por outro programa. Feche esse programa e execute a "
        "instalação novamente.",
    [TextCannotPlaceFile] =
        "Não é possível colocar %1 no lugar. Verifique as permissões da pasta de instalação.",
    [TextUninstallerDamaged] = "O desinstalador %1 está danificado. Exclua a pasta manualmente.",
    [TextCommandLineError] =
        "A linha de comando não foi entendida: %1\n\nExecute %2 /? para ver "
        "as opções.",
    [TextUsageTitle] = "Uso: %1 [opções]",
    [TextUsageSilent] = "silencioso: nenhuma janela",
    [TextUsageProgress] = "somente a janela de progresso, sem perguntas",
    [TextUsageDir] = "instalar nesta pasta",
    [TextUsageD] = "o mesmo; por último na linha, com espaços e sem aspas",
    [TextUsageLog] = "gravar um log (/LOG sozinho: na pasta temporária)",
    [TextUsageDowngrade] = "instalar sobre uma versão mais recente",
    [TextUsageNoRestart] = "aceito; esta instalação nunca reinicia o Windows",
    [TextUsageLang] = "o idioma das janelas: en, de, fr, es, it, pt-BR, pl, ru, ja, zh-CN, ko",
    [TextUsageComponents] = "instalar estes componentes",
    [TextUsageRepair] = "reparar a versão instalada: restaurar seus arquivos",
    [TextUsageNoDesktop] = "sem atalho na área de trabalho",
    [TextUsageCurrentUser] = "instalar só para você, quando a instalação permite escolher",
    [TextUsageAllUsers] =
        "instalar para todos os usuários deste computador (pede direitos de administrador)",
    [TextUsageCloseApplications] =
        "fechar os programas que mantêm arquivos a substituir e reabri-los depois",
    [TextUsageHelp] = "este texto",
    [TextUsageResult] =
        "A instalação termina com seu resultado: 0 instalado, 1602 cancelado,\n1603 falhou, 1618 "
        "outra instalação em andamento,\n1638 uma versão mais recente está instalada.",
};
