<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>DeviceMgrUIPlugin</name>
    <message>
        <source>IDS_INIT_DEV_UNDERWAY</source>
        <translation>正在初始化设备，请稍候...</translation>
    </message>
    <message>
        <source>IDS_DETECTE_DEVICE</source>
        <translation>已检测到设备。</translation>
    </message>
    <message>
        <source>IDS_DEVICE_INVALID</source>
        <translation>设备无效，无法使用。</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PROMPT</source>
        <extracomment>Title of message boxes and of the fingerprint-lock window.</extracomment>
        <translation>提示</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_ERROR_PROMPT</source>
        <extracomment>Title of the PRL file error boxes.</extracomment>
        <translation>错误</translation>
    </message>
    <message>
        <source>IDS_SIM_INVALID</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>%s 卡无效。请插入有效的卡。</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_VERIFY_WINDOWSTXT</source>
        <translation>验证 PIN 码</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_PIN_PROMPT</source>
        <translation>请输入 PIN 码（4 至 8 位数字）：</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_REMAIN_PROMPT</source>
        <extracomment>Only the text before %d is shown, followed by the number of PIN attempts left. Keep %d at the end.</extracomment>
        <translation>剩余尝试次数：%d</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_UNKNOWN</source>
        <extracomment>Shown after the attempts text, or alone, when the number of attempts is unknown.</extracomment>
        <translation>未知</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_OK_PROMPT</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CANCEL_PROMPT</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_CANCELPROMPT</source>
        <extracomment>Asked with Yes/No or with OK/Cancel.</extracomment>
        <translation>没有该码，卡将无法使用。仍要关闭此窗口吗？</translation>
    </message>
    <message>
        <source>IDS_PROMPT_CALLING_DISABLE</source>
        <translation>通话期间无法执行此操作。</translation>
    </message>
    <message>
        <source>IDS_PIN_CHECK_FAILED</source>
        <translation>PIN 码错误。</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_ENABLE_WINDOWSTXT</source>
        <translation>启用 PIN 码</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_DISABLE_WINDOWSTXT</source>
        <translation>禁用 PIN 码</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_ENABLEPIN_SUCCESS</source>
        <translation>已启用 PIN 码保护。</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_DISABLEPIN_SUCCESS</source>
        <translation>已禁用 PIN 码保护。</translation>
    </message>
    <message>
        <source>IDS_PIN_ENABLE_FAILED</source>
        <translation>PIN 码错误。未启用 PIN 码保护。</translation>
    </message>
    <message>
        <source>IDS_PIN_DISABLE_FAILED</source>
        <translation>PIN 码错误。未禁用 PIN 码保护。</translation>
    </message>
    <message>
        <source>IDS_PIN_PIN_LOCKED</source>
        <translation>PIN 码已锁定。请输入 PUK 码解锁。</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_CHANGE_WINDOWSTXT</source>
        <translation>修改 PIN 码</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_OLD_PIN_PROMPT</source>
        <translation>当前 PIN 码：</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_NEW_PIN_PROMPT</source>
        <translation>新 PIN 码：</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_NEW_PIN_PROMPT2</source>
        <translation>确认新 PIN 码：</translation>
    </message>
    <message>
        <source>IDS_PIN_MSG_PIN_DIFFER</source>
        <translation>两次输入的新 PIN 码不一致，或不是 4 至 8 位数字。</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CHANGEPIN_SUCCESS</source>
        <translation>PIN 码已修改。</translation>
    </message>
    <message>
        <source>IDS_PIN_CHANGE_FAILED</source>
        <translation>当前 PIN 码错误。PIN 码未修改。</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_UNLOCK_WINDOWSTXT</source>
        <translation>解锁 PIN 码</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_PUK_PROMPT</source>
        <translation>PUK 码：</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PUK_REMAIN_PROMPT</source>
        <extracomment>Only the text before %d is shown, followed by the number of PUK attempts left. Keep %d at the end.</extracomment>
        <translation>PUK 码剩余尝试次数：%d</translation>
    </message>
    <message>
        <source>IDS_PIN_PUK_FAILED</source>
        <translation>PUK 码错误。</translation>
    </message>
    <message>
        <source>IDS_PIN_SIM_LOCKED</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>%s 卡已被永久锁定。请联系您的服务提供商。</translation>
    </message>
    <message>
        <source>IDS_MSG_WWAN_PRIVILIGE</source>
        <translation>此程序无权执行该操作。请使用系统的 WWAN 设置解锁 PIN 码。</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_CAPTION</source>
        <translation>解锁数据卡</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_INPUTPLEASE</source>
        <translation>此数据卡已锁定到某个网络。请输入 8 位解锁码：</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_LEFTTIMES</source>
        <extracomment>Only the text before %d is shown, followed by the number of unlock attempts left. Keep %d at the end.</extracomment>
        <translation>剩余尝试次数：%d</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_CANCELPROMPT</source>
        <translation>没有解锁码，数据卡将保持锁定。仍要关闭此窗口吗？</translation>
    </message>
    <message>
        <source>IDS_MSG_CARD_BLOCKED</source>
        <translation>数据卡已被永久锁定。请联系您的运营商。</translation>
    </message>
    <message>
        <source>IDS_CARDLOCKDLG_DEADLOCK</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>此数据卡已锁定到其他网络，无法与此 %s 卡一起使用。请联系您的运营商。</translation>
    </message>
    <message>
        <source>IDS_CARDLOCKDLG_FORCE_EXIT</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>此数据卡已锁定到其他网络，无法与此 %s 卡一起使用。应用程序即将关闭。</translation>
    </message>
    <message>
        <source>IDS_DEV_MGR_PROMPT</source>
        <translation>选择设备</translation>
    </message>
    <message>
        <source>IDS_MGR_LIST_PROMPT</source>
        <translation>已连接多个设备。请选择要使用的设备：</translation>
    </message>
    <message>
        <source>IDS_DEVICE_NAME</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>IDS_PROMPT_CAPTION</source>
        <translation>切换设备</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_DEVICE_FALSE</source>
        <extracomment>Asked with Yes/No.</extracomment>
        <translation>将停止使用当前设备。要切换到所选设备吗？</translation>
    </message>
    <message>
        <source>IDS_DLG_TITLE</source>
        <translation>设备激活</translation>
    </message>
    <message>
        <source>IDS_BTN_BACK</source>
        <translation>上一步</translation>
    </message>
    <message>
        <source>IDS_BTN_NEXT</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>IDS_BTN_CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>IDS_BTN_FINISH</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>IDS_BTN_AUTO</source>
        <translation>自动激活</translation>
    </message>
    <message>
        <source>IDS_BTN_MANUAL</source>
        <translation>手动激活</translation>
    </message>
    <message>
        <source>IDS_AUTO_MSG</source>
        <translation>设备将呼叫运营商的激活服务，并通过空中下载完成设置。</translation>
    </message>
    <message>
        <source>IDS_MANUAL_MSG</source>
        <translation>请输入运营商提供的激活信息，例如 MIN、MDN、SID 和 PRL 文件。</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_BEGIN</source>
        <translation>正在开始自动激活，请稍候...</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_OTASP_NONE</source>
        <translation>正在等待激活服务...</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_IN_PROGRESS</source>
        <translation>正在激活...</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_SPL_UNLOCKED</source>
        <translation>服务编程锁已解锁。</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_NAM_DOWNLOADED</source>
        <translation>号码分配模块（NAM）已下载。</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_MDN_DOWNLOADED</source>
        <translation>移动号码（MDN）已下载。</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_IMSI_DOWNLOADED</source>
        <translation>IMSI 已下载。</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_PRL_DOWNLOADED</source>
        <translation>首选漫游列表（PRL）已下载。</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_COMMIT_SUCCESS</source>
        <translation>激活数据已保存。</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_PROG_SUCCESS</source>
        <translation>编程已完成。</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_PROG_FAILED</source>
        <translation>编程失败。</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_SUCCESS</source>
        <translation>设备已激活。关闭此窗口后设备将重新启动。</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_FAILED</source>
        <translation>激活失败。请稍后重试或联系您的运营商。</translation>
    </message>
    <message>
        <source>IDS_MSL_MSG</source>
        <translation>请输入运营商提供的 6 位主补贴锁（MSL）码。</translation>
    </message>
    <message>
        <source>IDS_MSL_PROMPT_MSL</source>
        <translation>MSL：</translation>
    </message>
    <message>
        <source>IDS_MSL_FAILED</source>
        <translation>MSL 码未被接受。无法继续激活。</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_OTKSL_MIN_PROMPT</source>
        <translation>MIN：</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_OTKSL_MDN_PROMPT</source>
        <translation>MDN：</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_OTKSL_SID_PROMPT</source>
        <translation>SID：</translation>
    </message>
    <message>
        <source>IDS_PRL_LABEL</source>
        <translation>PRL：</translation>
    </message>
    <message>
        <source>IDS_PRL_BTN_BROWSER</source>
        <extracomment>Text of a very small browse button.</extracomment>
        <translation>...</translation>
    </message>
    <message>
        <source>IDS_OPEN_PRL_FILE</source>
        <translation>打开 PRL 文件</translation>
    </message>
    <message>
        <source>IDS_PRL_FILE_FILTER</source>
        <extracomment>File dialog filter: keep the patterns in brackets and the ;; separator.</extracomment>
        <translation>PRL 文件 (*.prl);;所有文件 (*)</translation>
    </message>
    <message>
        <source>IDS_PRL_FILE_NOT_EXIST</source>
        <translation>PRL 文件不存在或无法打开。</translation>
    </message>
    <message>
        <source>IDS_PRL_NO_MEMORY</source>
        <translation>PRL 文件为空或过大，无法读取。</translation>
    </message>
    <message>
        <source>IDS_PRL_READ_ERROR</source>
        <translation>无法完整读取 PRL 文件。</translation>
    </message>
    <message>
        <source>IDS_ESN_MSG</source>
        <translation>运营商需要以下号码才能为您提供解锁密钥。</translation>
    </message>
    <message>
        <source>IDS_ESN_PROMPT</source>
        <translation>ESN：</translation>
    </message>
    <message>
        <source>IDS_MEID_PROMPT</source>
        <translation>MEID：</translation>
    </message>
    <message>
        <source>IDS_SPC_MSG</source>
        <translation>请输入运营商提供的 6 位一次性补贴锁密钥。</translation>
    </message>
    <message>
        <source>IDS_OTKSL_PROMPT_PWD</source>
        <translation>密钥：</translation>
    </message>
    <message>
        <source>IDS_SPC_FAILED</source>
        <translation>补贴锁密钥未被接受。请关闭此窗口并重新开始激活，然后再试一次。</translation>
    </message>
    <message>
        <source>IDS_FPLOCK_PROMPT</source>
        <translation>设备已锁定。请将手指放在传感器上解锁。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GOOD_IMAGE</source>
        <translation>指纹图像良好。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_NO_FINGER</source>
        <translation>未检测到手指。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_LIGHT</source>
        <translation>图像太浅。请稍微用力按压。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_DRY</source>
        <translation>您的手指太干燥。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_DARK</source>
        <translation>图像太深。请轻一点按压。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_HIGH</source>
        <translation>手指在传感器上的位置太高。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_LOW</source>
        <translation>手指在传感器上的位置太低。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_LEFT</source>
        <translation>手指太靠左。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_RIGHT</source>
        <translation>手指太靠右。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_SMALL</source>
        <translation>指纹面积太小。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_STRANGE</source>
        <translation>无法识别指纹。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_BAD_QUALITY</source>
        <translation>图像质量差。请重试。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER</source>
        <translation>请将手指放在传感器上。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER2</source>
        <translation>请再次将手指放在传感器上。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER3</source>
        <translation>请第三次将手指放在传感器上。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_REMOVE_FINGER</source>
        <translation>请将手指从传感器上移开。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CONSOLIDATION_FAIL</source>
        <translation>指纹样本彼此不匹配。请重试。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CONSOLIDATION_SUCCEED</source>
        <translation>指纹样本已合并。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CLEAN_SENSOR</source>
        <translation>请清洁传感器。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_KEEP_FINGER</source>
        <translation>请将手指保持在传感器上。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_START</source>
        <translation>指纹传感器已就绪。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_VERIFY_START</source>
        <translation>正在验证您的指纹...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_ENROLL_START</source>
        <translation>已开始录入指纹。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_FINGER_DETECT_START</source>
        <translation>正在等待手指...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GUI_FINISH</source>
        <translation>已完成。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GUI_FINISH_SUCCEED</source>
        <translation>已成功完成。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GUI_FINISH_FAIL</source>
        <translation>操作失败。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CALIB_START</source>
        <translation>正在校准传感器...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_FAST</source>
        <translation>滑动太快。请放慢滑动速度。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_SKEWED</source>
        <translation>滑动太歪。请笔直滑动。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_SHORT</source>
        <translation>滑动太短。请滑过整个指尖。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOUCH_SENSOR</source>
        <translation>请触摸传感器。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PROCESSING_IMAGE</source>
        <translation>正在处理图像...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_SWIPE_IN_PROGRESS</source>
        <translation>正在滑动...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_BACKWARD_MOVEMENT</source>
        <translation>检测到反向移动。请朝一个方向滑动。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_JOINT_DETECTED</source>
        <translation>检测到手指关节。请使用指尖。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CENTER_AND_PRESS_HARDER</source>
        <translation>请将手指居中并用力按压。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_IMAGE_PROCESSED</source>
        <translation>图像已处理。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER4</source>
        <translation>请第四次将手指放在传感器上。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER5</source>
        <translation>请第五次将手指放在传感器上。</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_ENROLL_PROGRESS</source>
        <translation>正在录入指纹...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_NO_MATCH</source>
        <translation>指纹不匹配。请重试。</translation>
    </message>
</context>
</TS>
