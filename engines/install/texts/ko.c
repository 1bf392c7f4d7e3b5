#include "engines/install/texts.h"

const LanguageTable TextsKo = {
    [TextButtonNext] = "다음(&N) >",
    [TextButtonBack] = "< 뒤로(&B)",
    [TextButtonInstall] = "설치(&I)",
    [TextButtonFinish] = "마침(&F)",
    [TextButtonClose] = "닫기(&C)",
    [TextButtonCancel] = "취소",
    [TextButtonBrowse] = "찾아보기(&R)...",
    [TextWindowTitle] = "%1 %2 설치",
    [TextWelcomeTitle] = "%1 설치를 시작합니다",
    [TextWelcomeText] =
        "이 컴퓨터에 %1 %2을(를) 설치합니다.\n\n계속하기 전에 다른 프로그램을 "
        "모두 닫으십시오.",
    [TextWelcomePublisher] = "게시자: %1",
    [TextLicenseTitle] = "사용권 계약",
    [TextLicenseText] =
        "다음 사용권 계약을 읽어 주십시오. %1을(를) 설치하려면 계약에 동의해야 "
        "합니다.",
    [TextLicenseAccept] = "계약에 동의함(&A)",
    [TextLicenseDecline] = "계약에 동의하지 않음(&D)",
    [TextFolderTitle] = "설치 폴더",
    [TextFolderText] = "%1 %2을(를) 이 폴더에 설치합니다.",
    [TextFolderUpgrade] = "이 폴더에 설치된 버전은 교체됩니다.",
    [TextFolderLabel] = "폴더(&F):",
    [TextBrowseTitle] = "%1의 폴더를 선택하십시오. 선택한 폴더 안에 %2 폴더가 만들어집니다.",
    [TextSpaceNeeded] = "필요한 공간: %1",
    [TextSpaceFree] = "사용 가능한 공간: %1",
    [TextSizeKB] = "%1KB",
    [TextSizeMB] = "%1MB",
    [TextSizeGB] = "%1GB",
    [TextComponentsTitle] = "구성 요소 선택",
    [TextComponentsText] =
        "설치할 구성 요소를 선택하고 원하지 않는 구성 요소는 선택을 "
        "취소하십시오.",
    [TextComponentRequired] = "%1 (필수)",
    [TextScopeText] = "%1 설치 대상:",
    [TextScopeMe] = "나만(&O)",
    [TextScopeEveryone] = "이 컴퓨터의 모든 사용자 (관리자 권한 필요)(&E)",
    [TextReadyTitle] = "설치 준비 완료",
    [TextReadyText] =
        "%1 %2을(를) 설치할 준비가 되었습니다. 시작하려면 [설치]를, 선택을 "
        "바꾸려면 [뒤로]를 클릭하십시오.",
    [TextReadyFolder] = "설치 폴더:",
    [TextReadyComponents] = "구성 요소:",
    [TextReadyTasks] = "추가 작업:",
    [TextTaskDesktop] = "바탕 화면에 바로 가기 만들기(&D)",
    [TextReadyComponent] = "%1 설치",
    [TextReadyPath] = "Path 환경 변수에 %1 추가",
    [TextReadyAssociate] = "%2(으)로 %1 파일 열기",
    [TextReadyProtocol] = "%2(으)로 %1: 링크 열기",
    [TextReadyDesktop] = "바탕 화면에 바로 가기 %1 만들기",
    [TextProgressText] = "%1 %2을(를) 설치하는 중...",
    [TextProgressPercent] = "%1%% 완료",
    [TextProgressFile] = "압축을 푸는 중: %1",
    [TextCancelQuestion] = "설치를 취소하시겠습니까?",
    [TextDoneInstalled] = "%1 %2이(가) 설치되었습니다.",
    [TextDoneLaunch] = "%1 실행(&L)",
    [TextDoneReadme] = "추가 정보 파일 보기(&V)",
    [TextDoneCancelled] = "설치가 취소되었습니다. 변경된 내용이 없습니다.",
    [TextDoneFailed] = "설치하지 못했습니다: %1\n\n변경된 내용이 없습니다.",
    [TextMaintenanceTitle] = "복구 또는 제거",
    [TextMaintenanceText] =
        "이 컴퓨터에 %1 %2이(가) 이미 설치되어 있습니다. 무엇을 "
        "하시겠습니까?",
    [TextMaintenanceRepair] = "복구(&R): 없거나 손상된 파일을 복원합니다",
    [TextMaintenanceModify] = "수정(&M): 구성 요소를 추가하거나 제거합니다",
    [TextMaintenanceUninstall] = "제거(&U): 이 컴퓨터에서 %1을(를) 제거합니다",
    [TextUninstallQuestion] = "이 컴퓨터에서 %1 %2을(를) 제거하시겠습니까?",
    [TextUninstallProgress] = "%1을(를) 제거하는 중...",
    [TextUninstallDone] = "%1이(가) 제거되었습니다.",
    [TextUninstallKept] = "다음 파일은 설치 후 변경되어 남겨 두었습니다:\n%1",
    [TextUninstallKeptMore] = "외 %1개",
    [TextSeeLog] = "모든 단계가 로그에 기록되어 있습니다: %1",
    [TextSetupFailed] = "설치하지 못했습니다: %1",
    [TextFolderUnusable] = "이 폴더는 사용할 수 없습니다: %1",
    [TextFolderNotAbsolute] = "C:\\Programs\\Name과 같은 전체 경로를 입력하십시오.",
    [TextFolderDriveRoot] = "드라이브의 루트입니다. 그 안의 폴더를 선택하십시오.",
    [TextFolderWindows] = "Windows 폴더입니다. 다른 폴더를 선택하십시오.",
    [TextFolderProfile] = "사용자 프로필 폴더입니다. 그 안의 폴더를 선택하십시오.",
    [TextFolderBadName] = "이름에 Windows에서 허용하지 않는 문자가 있습니다.",
    [TextFolderOtherProduct] =
        "이 폴더에는 다른 제품 %1이(가) 설치되어 있습니다. 먼저 제거하거나 다른 폴더를 "
        "선택하십시오.",
    [TextFolderNone] = "폴더를 지정하지 않았습니다.",
    [TextFileInUse] =
        "다른 프로그램에서 %1 파일을 사용하고 있습니다.\n\n해당 프로그램을 닫고 "
        "[다시 시도]를 클릭하거나, 설치를 중지하려면 [취소]를 클릭하십시오.",
    [TextProgramRunning] =
        "%1이(가) 실행 중입니다.\n\n%1을(를) 닫고 [다시 시도]를 클릭하거나, "
        "설치를 중지하려면 [취소]를 클릭하십시오.",
    [TextDowngrade] =
        "더 새로운 버전 %1이(가) 설치되어 있습니다. %2을(를) 설치하려면 먼저 "
        "제거하십시오.",
    [TextAnotherInstall] =
        "%1의 다른 설치가 진행 중입니다. 끝날 때까지 기다린 후 설치를 다시 "
        "실행하십시오.",
    [TextNotEnoughSpace] =
        "사용 가능한 공간이 부족합니다(필요: %1, 사용 가능: %2). 공간을 "
        "확보하거나 다른 폴더를 선택하십시오.",
    [TextPackageDamaged] = "이 설치 프로그램이 손상되었습니다. 다시 다운로드하십시오.",
    [TextPackageUnreadable] =
        "설치 프로그램이 자체 파일 %1을(를) 읽을 수 없습니다. 이 컴퓨터의 "
        "폴더에 복사한 후 그곳에서 실행하십시오.",
    [TextCannotCreateFolder] =
        "%1 폴더를 만들 수 없습니다. 쓰기 권한이 있는 폴더를 "
        "선택하십시오.",
    [TextCannotRegister] =
        "%1을(를) 설치된 프로그램 목록에 추가할 수 없습니다. 관리자 권한으로 "
        "설치를 실행하십시오.",
    [TextOutOfMemory] = "메모리가 부족합니다. 다른 프로그램을 닫고 설치를 다시 실행하십시오.",
    [TextSetupCaption] = "설치",
    [TextPackageNotSelf] =
        "패키지 %1은(는) 이 설치 프로그램이 아닙니다. 설치 프로그램 자체를 실행하십시오.",
    [TextUninstallTempFull] =
        "제거 프로그램을 임시 폴더에 복사할 수 없습니다. 공간을 확보한 후 다시 시도하십시오.",
    [TextCannotCreateShortcut] = "시작 메뉴에 바로 가기 %1을(를) 만들 수 없습니다.",
    [TextTaskPathSeparator] =
        "%1 폴더에 세미콜론(;)이 들어 있는데, Path 환경 변수에는 세미콜론을 넣을 수 없습니다. 다른 "
        "폴더를 선택하십시오.",
    [TextTaskPathCannot] =
        "Path 환경 변수를 변경할 수 없습니다. 시스템 설정에서 확인하거나, 변경 권한이 있는 "
        "사용자로 설치 프로그램을 실행하십시오.",
    [TextTaskRegistryCannot] =
        "레지스트리 키 %1에 쓸 수 없습니다. 변경 권한이 있는 사용자로 설치 프로그램을 "
        "실행하십시오.",
    [TextTaskDesktopFolder] = "바로 가기를 만들 바탕 화면 폴더를 찾을 수 없습니다.",
    [TextCannotWriteFiles] = "파일을 쓸 수 없습니다: %1\n\n디스크가 가득 찼는지 확인하십시오.",
    [TextFileInUseRunAgain] =
        "다른 프로그램에서 %1 파일을 사용하고 있습니다. 해당 프로그램을 닫고 설치를 다시 "
        "실행하십시오.",
    [TextCannotPlaceFile] = "%1을(를) 제자리에 둘 수 없습니다. 설치 폴더의 권한을 확인하십시오.",
    [TextUninstallerDamaged] =
        "제거 프로그램 %1이(가) 손상되었습니다. 폴더를 직접 "
        "삭제하십시오.",
    [TextCommandLineError] =
        "명령줄을 인식할 수 없습니다: %1\n\n스위치 목록을 보려면 %2 /?를 "
        "실행하십시오.",
    [TextUsageTitle] = "사용법: %1 [스위치]",
    [TextUsageSilent] = "자동: 창을 표시하지 않음",
    [TextUsageProgress] = "진행률 창만 표시, 질문 없음",
    [TextUsageDir] = "이 폴더에 설치",
    [TextUsageD] = "위와 같음, 줄의 마지막에 지정, 공백 허용, 따옴표 없음",
    [TextUsageLog] = "로그 기록 (/LOG만: 임시 폴더에)",
    [TextUsageDowngrade] = "더 새로운 버전 위에 설치",
    [TextUsageNoRestart] = "허용됨, 이 설치는 Windows를 다시 시작하지 않음",
    [TextUsageLang] = "창의 언어: en, de, fr, es, it, pt-BR, pl, ru, ja, zh-CN, ko",
    [TextUsageComponents] = "이 구성 요소 설치",
    [TextUsageRepair] = "설치된 버전 복구: 파일을 되돌림",
    [TextUsageNoDesktop] = "바탕 화면 바로 가기 없음",
    [TextUsageCurrentUser] = "나만 사용하도록 설치 (설치 프로그램이 선택을 허용할 때)",
    [TextUsageAllUsers] = "이 컴퓨터의 모든 사용자용으로 설치 (관리자 권한 필요)",
    [TextUsageCloseApplications] = "바꿀 파일을 사용 중인 프로그램을 닫고 나중에 다시 시작",
    [TextUsageHelp] = "이 도움말",
    [TextUsageResult] =
        "설치 프로그램은 결과 코드로 끝납니다: 0 설치됨, 1602 취소됨,\n1603 실패, 1618 다른 설치가 "
        "실행 중,\n1638 최신 버전이 설치되어 있음.",
};
