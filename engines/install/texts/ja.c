#include "engines/install/texts.h"

const LanguageTable TextsJa = {
    [TextButtonNext] = "次へ(&N) >",
    [TextButtonBack] = "< 戻る(&B)",
    [TextButtonInstall] = "インストール(&I)",
    [TextButtonFinish] = "完了(&F)",
    [TextButtonClose] = "閉じる(&C)",
    [TextButtonCancel] = "キャンセル",
    [TextButtonBrowse] = "参照(&R)...",
    [TextWindowTitle] = "%1 %2 セットアップ",
    [TextWelcomeTitle] = "%1 セットアップへようこそ",
    [TextWelcomeText] =
        "このコンピューターに %1 %2 をインストールします。\n\n続行する前に、"
        "ほかのアプリケーションをすべて終了してください。",
    [TextWelcomePublisher] = "発行元: %1",
    [TextLicenseTitle] = "使用許諾契約書",
    [TextLicenseText] =
        "次の使用許諾契約書をお読みください。%1 をインストールするには、"
        "契約に同意する必要があります。",
    [TextLicenseAccept] = "同意する(&A)",
    [TextLicenseDecline] = "同意しない(&D)",
    [TextFolderTitle] = "インストール先フォルダー",
    [TextFolderText] = "%1 %2 をこのフォルダーにインストールします。",
    [TextFolderUpgrade] = "このフォルダーにインストールされているバージョンは置き換えられます。",
    [TextFolderLabel] = "フォルダー(&F):",
    [TextBrowseTitle] =
        "%1 のフォルダーを選んでください。選んだフォルダーの中に %2 "
        "フォルダーが作成されます。",
    [TextSpaceNeeded] = "必要な空き領域: %1",
    [TextSpaceFree] = "利用可能な空き領域: %1",
    [TextSizeKB] = "%1 KB",
    [TextSizeMB] = "%1 MB",
    [TextSizeGB] = "%1 GB",
    [TextComponentsTitle] = "コンポーネントの選択",
    [TextComponentsText] =
        "インストールするコンポーネントを選び、不要なものはチェックを"
        "外してください。",
    [TextComponentRequired] = "%1 (必須)",
    [TextScopeText] = "%1 をインストールする対象:",
    [TextScopeMe] = "自分のみ(&O)",
    [TextScopeEveryone] = "このコンピューターのすべてのユーザー (管理者権限が必要)(&E)",
    [TextReadyTitle] = "インストール準備完了",
    [TextReadyText] =
        "%1 %2 をインストールする準備ができました。[インストール] をクリックすると"
        "開始します。設定を変更するには [戻る] をクリックしてください。",
    [TextReadyFolder] = "インストール先フォルダー:",
    [TextReadyComponents] = "コンポーネント:",
    [TextReadyTasks] = "追加タスク:",
    [TextTaskDesktop] = "デスクトップにショートカットを作成する(&D)",
    [TextReadyComponent] = "%1 をインストールする",
    [TextReadyPath] = "%1 を環境変数 Path に追加する",
    [TextReadyAssociate] = "%1 ファイルを %2 で開く",
    [TextReadyProtocol] = "%1: リンクを %2 で開く",
    [TextReadyDesktop] = "デスクトップにショートカット %1 を作成する",
    [TextProgressText] = "%1 %2 をインストールしています...",
    [TextProgressPercent] = "%1%% 完了",
    [TextProgressFile] = "展開中: %1",
    [TextCancelQuestion] = "インストールを中止しますか?",
    [TextDoneInstalled] = "%1 %2 のインストールが完了しました。",
    [TextDoneLaunch] = "%1 を起動する(&L)",
    [TextDoneReadme] = "Readme ファイルを表示する(&V)",
    [TextDoneCancelled] = "インストールは中止されました。何も変更されていません。",
    [TextDoneFailed] = "セットアップに失敗しました: %1\n\n何も変更されていません。",
    [TextMaintenanceTitle] = "修復またはアンインストール",
    [TextMaintenanceText] =
        "%1 %2 はこのコンピューターに既にインストールされています。"
        "実行する操作を選んでください。",
    [TextMaintenanceRepair] = "修復(&R): 見つからないファイルや壊れたファイルを復元します",
    [TextMaintenanceModify] = "変更(&M): コンポーネントを追加または削除します",
    [TextMaintenanceUninstall] = "アンインストール(&U): このコンピューターから %1 を削除します",
    [TextUninstallQuestion] = "%1 %2 をこのコンピューターから削除しますか?",
    [TextUninstallProgress] = "%1 を削除しています...",
    [TextUninstallDone] = "%1 は削除されました。",
    [TextUninstallKept] = "次のファイルはインストール後に変更されているため、残されました:\n%1",
    [TextUninstallKeptMore] = "ほか %1 個",
    [TextSeeLog] = "すべての手順はログに記録されています: %1",
    [TextSetupFailed] = "セットアップに失敗しました: %1",
    [TextFolderUnusable] = "このフォルダーは使用できません: %1",
    [TextFolderNotAbsolute] = "C:\\Programs\\Name のように完全なパスを指定してください。",
    [TextFolderDriveRoot] = "ドライブのルートです。その中のフォルダーを選んでください。",
    [TextFolderWindows] = "Windows フォルダーです。別のフォルダーを選んでください。",
    [TextFolderProfile] =
        "ユーザーのプロファイル フォルダーです。その中のフォルダーを選んで"
        "ください。",
    [TextFolderBadName] = "名前に Windows で使用できない文字が含まれています。",
    [TextFolderOtherProduct] =
        "このフォルダーには別の製品 %1 "
        "がインストールされています。先にアンインストールするか、別のフォルダーを選んでください。",
    [TextFolderNone] = "フォルダーが指定されていません。",
    [TextFileInUse] =
        "ファイル %1 はほかのプログラムで使用中です。\n\nそのプログラムを終了して "
        "[再試行] をクリックするか、[キャンセル] をクリックしてインストールを中止"
        "してください。",
    [TextProgramRunning] =
        "%1 が実行中です。\n\n%1 を終了して [再試行] をクリックするか、"
        "[キャンセル] をクリックしてインストールを中止してください。",
    [TextDowngrade] =
        "新しいバージョン %1 がインストールされています。%2 をインストールするには、"
        "先にそれをアンインストールしてください。",
    [TextAnotherInstall] =
        "%1 の別のインストールが実行中です。終了するのを待ってから、もう一度"
        "セットアップを実行してください。",
    [TextNotEnoughSpace] =
        "空き領域が足りません (必要: %1、空き: %2)。空き領域を増やすか、"
        "別のフォルダーを選んでください。",
    [TextPackageDamaged] =
        "このセットアップ プログラムは壊れています。もう一度ダウンロード"
        "してください。",
    [TextPackageUnreadable] =
        "セットアップは自身のファイル %1 を読み取れません。このコンピュー"
        "ターのフォルダーにコピーしてから実行してください。",
    [TextCannotCreateFolder] =
        "フォルダー %1 を作成できません。書き込み権限のあるフォルダーを"
        "選んでください。",
    [TextCannotRegister] =
        "%1 をインストール済みプログラムの一覧に追加できません。"
        "管理者としてセットアップを実行してください。",
    [TextOutOfMemory] =
        "メモリが足りません。ほかのプログラムを終了してから、もう一度"
        "セットアップを実行してください。",
    [TextSetupCaption] = "セットアップ",
    [TextPackageNotSelf] =
        "パッケージ %1 はこのセットアップ プログラムではありません。セットアップ "
        "プログラムそのものを実行してください。",
    [TextUninstallTempFull] =
        "アンインストーラーを一時フォルダーにコピーできません。空き領域を増やしてから、もう一度お試"
        "しください。",
    [TextCannotCreateShortcut] = "スタート メニューにショートカット %1 を作成できません。",
    [TextTaskPathSeparator] =
        "フォルダー %1 にはセミコロン (;) が含まれていますが、環境変数 Path "
        "には使用できません。別のフォルダーを選んでください。",
    [TextTaskPathCannot] =
        "環境変数 Path "
        "を変更できません。システムの設定で確認するか、変更する権限のあるユーザーとしてセットアップ"
        "を実行してください。",
    [TextTaskRegistryCannot] =
        "レジストリ キー %1 "
        "に書き込めません。変更する権限のあるユーザーとしてセットアップを実行してください。",
    [TextTaskDesktopFolder] = "ショートカットを作成するデスクトップ フォルダーが見つかりません。",
    [TextCannotWriteFiles] = "ファイルを書き込めません: %1\n\nディスクがいっぱいではありませんか?",
    [TextFileInUseRunAgain] =
        "ファイル %1 "
        "はほかのプログラムで使用中です。そのプログラムを終了してから、もう一度セットアップを実行し"
        "てください。",
    [TextCannotPlaceFile] =
        "%1 を配置できません。インストール先フォルダーのアクセス許可を確認してください。",
    [TextUninstallerDamaged] =
        "アンインストーラー %1 は壊れています。フォルダーを手動で削除"
        "してください。",
    [TextCommandLineError] =
        "コマンド ラインを解釈できません: %1\n\nスイッチの一覧は %2 /? "
        "で表示できます。",
    [TextUsageTitle] = "使い方: %1 [スイッチ]",
    [TextUsageSilent] = "サイレント: ウィンドウを表示しない",
    [TextUsageProgress] = "進行状況のウィンドウのみ、質問なし",
    [TextUsageDir] = "このフォルダーにインストールする",
    [TextUsageD] = "同上。行の最後に指定、空白可、引用符なし",
    [TextUsageLog] = "ログを書き込む (/LOG のみ: 一時フォルダーに)",
    [TextUsageDowngrade] = "新しいバージョンの上にインストールする",
    [TextUsageNoRestart] = "指定可能。このセットアップは Windows を再起動しません",
    [TextUsageLang] = "ウィンドウの言語: en, de, fr, es, it, pt-BR, pl, ru, ja, zh-CN, ko",
    [TextUsageComponents] = "これらのコンポーネントをインストールする",
    [TextUsageRepair] = "インストール済みのバージョンを修復する: ファイルを元に戻す",
    [TextUsageNoDesktop] = "デスクトップ ショートカットを作成しない",
    [TextUsageCurrentUser] = "自分だけにインストールする (選択できるセットアップの場合)",
    [TextUsageAllUsers] =
        "このコンピューターのすべてのユーザーにインストールする (管理者権限が必要)",
    [TextUsageCloseApplications] = "置き換えるファイルを使用中のプログラムを閉じ、後で再起動する",
    [TextUsageHelp] = "このヘルプ",
    [TextUsageResult] =
        "セットアップは結果を終了コードで返します: 0 インストール完了、1602 キャンセル、\n1603 "
        "失敗、1618 別のインストールが実行中、\n1638 新しいバージョンがインストール済み。",
};
