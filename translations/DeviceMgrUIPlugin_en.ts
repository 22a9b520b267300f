<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>DeviceMgrUIPlugin</name>
    <message>
        <source>IDS_INIT_DEV_UNDERWAY</source>
        <translation>Initializing the device. Please wait...</translation>
    </message>
    <message>
        <source>IDS_DETECTE_DEVICE</source>
        <translation>Device detected.</translation>
    </message>
    <message>
        <source>IDS_DEVICE_INVALID</source>
        <translation>The device is invalid and cannot be used.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PROMPT</source>
        <extracomment>Title of message boxes and of the fingerprint-lock window.</extracomment>
        <translation>Notice</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_ERROR_PROMPT</source>
        <extracomment>Title of the PRL file error boxes.</extracomment>
        <translation>Error</translation>
    </message>
    <message>
        <source>IDS_SIM_INVALID</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>The %s card is invalid. Please insert a valid card.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_VERIFY_WINDOWSTXT</source>
        <translation>Verify PIN</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_PIN_PROMPT</source>
        <translation>Enter the PIN (4 to 8 digits):</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_REMAIN_PROMPT</source>
        <extracomment>Only the text before %d is shown, followed by the number of PIN attempts left. Keep %d at the end.</extracomment>
        <translation>Remaining attempts: %d</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_UNKNOWN</source>
        <extracomment>Shown after the attempts text, or alone, when the number of attempts is unknown.</extracomment>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_OK_PROMPT</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CANCEL_PROMPT</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_CANCELPROMPT</source>
        <extracomment>Asked with Yes/No or with OK/Cancel.</extracomment>
        <translation>Without the code the card cannot be used. Close this window anyway?</translation>
    </message>
    <message>
        <source>IDS_PROMPT_CALLING_DISABLE</source>
        <translation>This operation is not available during a call.</translation>
    </message>
    <message>
        <source>IDS_PIN_CHECK_FAILED</source>
        <translation>The PIN is incorrect.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_ENABLE_WINDOWSTXT</source>
        <translation>Enable PIN</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_DISABLE_WINDOWSTXT</source>
        <translation>Disable PIN</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_ENABLEPIN_SUCCESS</source>
        <translation>PIN protection has been enabled.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_DISABLEPIN_SUCCESS</source>
        <translation>PIN protection has been disabled.</translation>
    </message>
    <message>
        <source>IDS_PIN_ENABLE_FAILED</source>
        <translation>The PIN is incorrect. PIN protection was not enabled.</translation>
    </message>
    <message>
        <source>IDS_PIN_DISABLE_FAILED</source>
        <translation>The PIN is incorrect. PIN protection was not disabled.</translation>
    </message>
    <message>
        <source>IDS_PIN_PIN_LOCKED</source>
        <translation>The PIN is blocked. Enter the PUK to unblock it.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_CHANGE_WINDOWSTXT</source>
        <translation>Change PIN</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_OLD_PIN_PROMPT</source>
        <translation>Current PIN:</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_NEW_PIN_PROMPT</source>
        <translation>New PIN:</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_NEW_PIN_PROMPT2</source>
        <translation>Confirm new PIN:</translation>
    </message>
    <message>
        <source>IDS_PIN_MSG_PIN_DIFFER</source>
        <translation>The new PIN entries do not match or are not 4 to 8 digits long.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CHANGEPIN_SUCCESS</source>
        <translation>The PIN has been changed.</translation>
    </message>
    <message>
        <source>IDS_PIN_CHANGE_FAILED</source>
        <translation>The current PIN is incorrect. The PIN was not changed.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_UNLOCK_WINDOWSTXT</source>
        <translation>Unblock PIN</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_PUK_PROMPT</source>
        <translation>PUK:</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PUK_REMAIN_PROMPT</source>
        <extracomment>Only the text before %d is shown, followed by the number of PUK attempts left. Keep %d at the end.</extracomment>
        <translation>Remaining PUK attempts: %d</translation>
    </message>
    <message>
        <source>IDS_PIN_PUK_FAILED</source>
        <translation>The PUK is incorrect.</translation>
    </message>
    <message>
        <source>IDS_PIN_SIM_LOCKED</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>The %s card is permanently blocked. Please contact your service provider.</translation>
    </message>
    <message>
        <source>IDS_MSG_WWAN_PRIVILIGE</source>
        <translation>This operation is not allowed for this program. Please use the system's WWAN settings to unblock the PIN.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_CAPTION</source>
        <translation>Unlock Data Card</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_INPUTPLEASE</source>
        <translation>This data card is locked to a network. Enter the 8-digit unlock code:</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_LEFTTIMES</source>
        <extracomment>Only the text before %d is shown, followed by the number of unlock attempts left. Keep %d at the end.</extracomment>
        <translation>Remaining attempts: %d</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_CANCELPROMPT</source>
        <translation>Without the unlock code the data card stays locked. Close this window anyway?</translation>
    </message>
    <message>
        <source>IDS_MSG_CARD_BLOCKED</source>
        <translation>The data card is permanently blocked. Please contact your operator.</translation>
    </message>
    <message>
        <source>IDS_CARDLOCKDLG_DEADLOCK</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>This data card is locked to another network and cannot be used with this %s card. Please contact your operator.</translation>
    </message>
    <message>
        <source>IDS_CARDLOCKDLG_FORCE_EXIT</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>This data card is locked to another network and cannot be used with this %s card. The application will now close.</translation>
    </message>
    <message>
        <source>IDS_DEV_MGR_PROMPT</source>
        <translation>Select Device</translation>
    </message>
    <message>
        <source>IDS_MGR_LIST_PROMPT</source>
        <translation>Several devices are connected. Select the device to use:</translation>
    </message>
    <message>
        <source>IDS_DEVICE_NAME</source>
        <translation>Device Name</translation>
    </message>
    <message>
        <source>IDS_PROMPT_CAPTION</source>
        <translation>Switch Device</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_DEVICE_FALSE</source>
        <extracomment>Asked with Yes/No.</extracomment>
        <translation>The current device will stop being used. Switch to the selected device?</translation>
    </message>
    <message>
        <source>IDS_DLG_TITLE</source>
        <translation>Device Activation</translation>
    </message>
    <message>
        <source>IDS_BTN_BACK</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>IDS_BTN_NEXT</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>IDS_BTN_CANCEL</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IDS_BTN_FINISH</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>IDS_BTN_AUTO</source>
        <translation>Automatic activation</translation>
    </message>
    <message>
        <source>IDS_BTN_MANUAL</source>
        <translation>Manual activation</translation>
    </message>
    <message>
        <source>IDS_AUTO_MSG</source>
        <translation>The device calls your operator's activation service and is set up over the air.</translation>
    </message>
    <message>
        <source>IDS_MANUAL_MSG</source>
        <translation>Enter the activation details your operator gave you, such as MIN, MDN, SID and the PRL file.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_BEGIN</source>
        <translation>Starting automatic activation. Please wait...</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_OTASP_NONE</source>
        <translation>Waiting for the activation service...</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_IN_PROGRESS</source>
        <translation>Activation in progress...</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_SPL_UNLOCKED</source>
        <translation>Service programming lock unlocked.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_NAM_DOWNLOADED</source>
        <translation>Number assignment module (NAM) downloaded.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_MDN_DOWNLOADED</source>
        <translation>Mobile directory number (MDN) downloaded.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_IMSI_DOWNLOADED</source>
        <translation>IMSI downloaded.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_PRL_DOWNLOADED</source>
        <translation>Preferred roaming list (PRL) downloaded.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_COMMIT_SUCCESS</source>
        <translation>Activation data saved.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_PROG_SUCCESS</source>
        <translation>Programming completed.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_PROG_FAILED</source>
        <translation>Programming failed.</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_SUCCESS</source>
        <translation>The device has been activated. It restarts when you close this window.</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_FAILED</source>
        <translation>Activation failed. Please try again later or contact your operator.</translation>
    </message>
    <message>
        <source>IDS_MSL_MSG</source>
        <translation>Enter the 6-digit master subsidy lock (MSL) code from your operator.</translation>
    </message>
    <message>
        <source>IDS_MSL_PROMPT_MSL</source>
        <translation>MSL:</translation>
    </message>
    <message>
        <source>IDS_MSL_FAILED</source>
        <translation>The MSL code was not accepted. Activation cannot continue.</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_OTKSL_MIN_PROMPT</source>
        <translation>MIN:</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_OTKSL_MDN_PROMPT</source>
        <translation>MDN:</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_OTKSL_SID_PROMPT</source>
        <translation>SID:</translation>
    </message>
    <message>
        <source>IDS_PRL_LABEL</source>
        <translation>PRL:</translation>
    </message>
    <message>
        <source>IDS_PRL_BTN_BROWSER</source>
        <extracomment>Text of a very small browse button.</extracomment>
        <translation>...</translation>
    </message>
    <message>
        <source>IDS_OPEN_PRL_FILE</source>
        <translation>Open PRL File</translation>
    </message>
    <message>
        <source>IDS_PRL_FILE_FILTER</source>
        <extracomment>File dialog filter: keep the patterns in brackets and the ;; separator.</extracomment>
        <translation>PRL files (*.prl);;All files (*)</translation>
    </message>
    <message>
        <source>IDS_PRL_FILE_NOT_EXIST</source>
        <translation>The PRL file does not exist or cannot be opened.</translation>
    </message>
    <message>
        <source>IDS_PRL_NO_MEMORY</source>
        <translation>The PRL file is empty or too large to be read.</translation>
    </message>
    <message>
        <source>IDS_PRL_READ_ERROR</source>
        <translation>The PRL file could not be read completely.</translation>
    </message>
    <message>
        <source>IDS_ESN_MSG</source>
        <translation>Your operator needs the number below to give you the unlock key.</translation>
    </message>
    <message>
        <source>IDS_ESN_PROMPT</source>
        <translation>ESN:</translation>
    </message>
    <message>
        <source>IDS_MEID_PROMPT</source>
        <translation>MEID:</translation>
    </message>
    <message>
        <source>IDS_SPC_MSG</source>
        <translation>Enter the 6-digit one-time subsidy lock key from your operator.</translation>
    </message>
    <message>
        <source>IDS_OTKSL_PROMPT_PWD</source>
        <translation>Key:</translation>
    </message>
    <message>
        <source>IDS_SPC_FAILED</source>
        <translation>The subsidy lock key was not accepted. Close this window and start the activation again to try once more.</translation>
    </message>
    <message>
        <source>IDS_FPLOCK_PROMPT</source>
        <translation>The device is locked. Place your finger on the sensor to unlock it.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GOOD_IMAGE</source>
        <translation>Good fingerprint image.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_NO_FINGER</source>
        <translation>No finger detected.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_LIGHT</source>
        <translation>The image is too light. Press a little harder.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_DRY</source>
        <translation>Your finger is too dry.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_DARK</source>
        <translation>The image is too dark. Press more lightly.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_HIGH</source>
        <translation>Your finger is too high on the sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_LOW</source>
        <translation>Your finger is too low on the sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_LEFT</source>
        <translation>Your finger is too far to the left.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_RIGHT</source>
        <translation>Your finger is too far to the right.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_SMALL</source>
        <translation>The fingerprint area is too small.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_STRANGE</source>
        <translation>The fingerprint could not be recognized.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_BAD_QUALITY</source>
        <translation>Poor image quality. Please try again.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER</source>
        <translation>Place your finger on the sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER2</source>
        <translation>Place your finger on the sensor again.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER3</source>
        <translation>Place your finger on the sensor a third time.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_REMOVE_FINGER</source>
        <translation>Lift your finger from the sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CONSOLIDATION_FAIL</source>
        <translation>The fingerprint samples do not match each other. Please try again.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CONSOLIDATION_SUCCEED</source>
        <translation>The fingerprint samples were combined.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CLEAN_SENSOR</source>
        <translation>Please clean the sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_KEEP_FINGER</source>
        <translation>Keep your finger on the sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_START</source>
        <translation>Fingerprint sensor ready.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_VERIFY_START</source>
        <translation>Verifying your fingerprint...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_ENROLL_START</source>
        <translation>Fingerprint enrollment started.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_FINGER_DETECT_START</source>
        <translation>Waiting for a finger...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GUI_FINISH</source>
        <translation>Finished.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GUI_FINISH_SUCCEED</source>
        <translation>Completed successfully.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GUI_FINISH_FAIL</source>
        <translation>The operation failed.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CALIB_START</source>
        <translation>Calibrating the sensor...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_FAST</source>
        <translation>Swipe too fast. Please swipe more slowly.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_SKEWED</source>
        <translation>Swipe too skewed. Please swipe straight.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_SHORT</source>
        <translation>Swipe too short. Please swipe your whole fingertip.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOUCH_SENSOR</source>
        <translation>Touch the sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PROCESSING_IMAGE</source>
        <translation>Processing the image...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_SWIPE_IN_PROGRESS</source>
        <translation>Swipe in progress...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_BACKWARD_MOVEMENT</source>
        <translation>Backward movement detected. Please swipe in one direction.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_JOINT_DETECTED</source>
        <translation>Finger joint detected. Please use your fingertip.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CENTER_AND_PRESS_HARDER</source>
        <translation>Center your finger and press harder.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_IMAGE_PROCESSED</source>
        <translation>Image processed.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER4</source>
        <translation>Place your finger on the sensor a fourth time.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER5</source>
        <translation>Place your finger on the sensor a fifth time.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_ENROLL_PROGRESS</source>
        <translation>Fingerprint enrollment in progress...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_NO_MATCH</source>
        <translation>The fingerprint does not match. Please try again.</translation>
    </message>
</context>
</TS>
