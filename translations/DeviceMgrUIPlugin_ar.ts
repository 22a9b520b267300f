<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar" sourcelanguage="en_US">
<context>
    <name>DeviceMgrUIPlugin</name>
    <message>
        <source>IDS_INIT_DEV_UNDERWAY</source>
        <translation>جارٍ تهيئة الجهاز. يُرجى الانتظار...</translation>
    </message>
    <message>
        <source>IDS_DETECTE_DEVICE</source>
        <translation>تم اكتشاف الجهاز.</translation>
    </message>
    <message>
        <source>IDS_DEVICE_INVALID</source>
        <translation>الجهاز غير صالح ولا يمكن استخدامه.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PROMPT</source>
        <extracomment>Title of message boxes and of the fingerprint-lock window.</extracomment>
        <translation>تنبيه</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_ERROR_PROMPT</source>
        <extracomment>Title of the PRL file error boxes.</extracomment>
        <translation>خطأ</translation>
    </message>
    <message>
        <source>IDS_SIM_INVALID</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>بطاقة %s غير صالحة. يُرجى إدخال بطاقة صالحة.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_VERIFY_WINDOWSTXT</source>
        <translation>التحقق من رمز PIN</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_PIN_PROMPT</source>
        <translation>أدخل رمز PIN (من 4 إلى 8 أرقام):</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_REMAIN_PROMPT</source>
        <extracomment>Only the text before %d is shown, followed by the number of PIN attempts left. Keep %d at the end.</extracomment>
        <translation>المحاولات المتبقية: %d</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_UNKNOWN</source>
        <extracomment>Shown after the attempts text, or alone, when the number of attempts is unknown.</extracomment>
        <translation>غير معروف</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_OK_PROMPT</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CANCEL_PROMPT</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_CANCELPROMPT</source>
        <extracomment>Asked with Yes/No or with OK/Cancel.</extracomment>
        <translation>لا يمكن استخدام البطاقة بدون الرمز. هل تريد إغلاق هذه النافذة على أي حال؟</translation>
    </message>
    <message>
        <source>IDS_PROMPT_CALLING_DISABLE</source>
        <translation>هذه العملية غير متاحة أثناء المكالمة.</translation>
    </message>
    <message>
        <source>IDS_PIN_CHECK_FAILED</source>
        <translation>رمز PIN غير صحيح.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_ENABLE_WINDOWSTXT</source>
        <translation>تفعيل رمز PIN</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_DISABLE_WINDOWSTXT</source>
        <translation>تعطيل رمز PIN</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_ENABLEPIN_SUCCESS</source>
        <translation>تم تفعيل الحماية برمز PIN.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_DISABLEPIN_SUCCESS</source>
        <translation>تم تعطيل الحماية برمز PIN.</translation>
    </message>
    <message>
        <source>IDS_PIN_ENABLE_FAILED</source>
        <translation>رمز PIN غير صحيح. لم يتم تفعيل الحماية برمز PIN.</translation>
    </message>
    <message>
        <source>IDS_PIN_DISABLE_FAILED</source>
        <translation>رمز PIN غير صحيح. لم يتم تعطيل الحماية برمز PIN.</translation>
    </message>
    <message>
        <source>IDS_PIN_PIN_LOCKED</source>
        <translation>رمز PIN مقفل. أدخل رمز PUK لإلغاء قفله.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_CHANGE_WINDOWSTXT</source>
        <translation>تغيير رمز PIN</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_OLD_PIN_PROMPT</source>
        <translation>رمز PIN الحالي:</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_NEW_PIN_PROMPT</source>
        <translation>رمز PIN الجديد:</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_NEW_PIN_PROMPT2</source>
        <translation>تأكيد رمز PIN الجديد:</translation>
    </message>
    <message>
        <source>IDS_PIN_MSG_PIN_DIFFER</source>
        <translation>إدخالا رمز PIN الجديد غير متطابقين أو لا يتكونان من 4 إلى 8 أرقام.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CHANGEPIN_SUCCESS</source>
        <translation>تم تغيير رمز PIN.</translation>
    </message>
    <message>
        <source>IDS_PIN_CHANGE_FAILED</source>
        <translation>رمز PIN الحالي غير صحيح. لم يتم تغيير رمز PIN.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_UNLOCK_WINDOWSTXT</source>
        <translation>إلغاء قفل رمز PIN</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_PUK_PROMPT</source>
        <translation>رمز PUK:</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PUK_REMAIN_PROMPT</source>
        <extracomment>Only the text before %d is shown, followed by the number of PUK attempts left. Keep %d at the end.</extracomment>
        <translation>محاولات PUK المتبقية: %d</translation>
    </message>
    <message>
        <source>IDS_PIN_PUK_FAILED</source>
        <translation>رمز PUK غير صحيح.</translation>
    </message>
    <message>
        <source>IDS_PIN_SIM_LOCKED</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>بطاقة %s مقفلة نهائيًا. يُرجى الاتصال بمزوّد الخدمة.</translation>
    </message>
    <message>
        <source>IDS_MSG_WWAN_PRIVILIGE</source>
        <translation>لا يُسمح لهذا البرنامج بتنفيذ هذه العملية. يُرجى استخدام إعدادات WWAN في النظام لإلغاء قفل رمز PIN.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_CAPTION</source>
        <translation>إلغاء قفل بطاقة البيانات</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_INPUTPLEASE</source>
        <translation>بطاقة البيانات هذه مقفلة على شبكة معيّنة. أدخل رمز إلغاء القفل المكوّن من 8 أرقام:</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_LEFTTIMES</source>
        <extracomment>Only the text before %d is shown, followed by the number of unlock attempts left. Keep %d at the end.</extracomment>
        <translation>المحاولات المتبقية: %d</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_CANCELPROMPT</source>
        <translation>بدون رمز إلغاء القفل تبقى بطاقة البيانات مقفلة. هل تريد إغلاق هذه النافذة على أي حال؟</translation>
    </message>
    <message>
        <source>IDS_MSG_CARD_BLOCKED</source>
        <translation>بطاقة البيانات مقفلة نهائيًا. يُرجى الاتصال بمشغّل الشبكة.</translation>
    </message>
    <message>
        <source>IDS_CARDLOCKDLG_DEADLOCK</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>بطاقة البيانات هذه مقفلة على شبكة أخرى ولا يمكن استخدامها مع بطاقة %s هذه. يُرجى الاتصال بمشغّل الشبكة.</translation>
    </message>
    <message>
        <source>IDS_CARDLOCKDLG_FORCE_EXIT</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>بطاقة البيانات هذه مقفلة على شبكة أخرى ولا يمكن استخدامها مع بطاقة %s هذه. سيتم إغلاق التطبيق الآن.</translation>
    </message>
    <message>
        <source>IDS_DEV_MGR_PROMPT</source>
        <translation>اختيار الجهاز</translation>
    </message>
    <message>
        <source>IDS_MGR_LIST_PROMPT</source>
        <translation>هناك عدة أجهزة متصلة. اختر الجهاز الذي تريد استخدامه:</translation>
    </message>
    <message>
        <source>IDS_DEVICE_NAME</source>
        <translation>اسم الجهاز</translation>
    </message>
    <message>
        <source>IDS_PROMPT_CAPTION</source>
        <translation>تبديل الجهاز</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_DEVICE_FALSE</source>
        <extracomment>Asked with Yes/No.</extracomment>
        <translation>سيتوقف استخدام الجهاز الحالي. هل تريد التبديل إلى الجهاز المحدد؟</translation>
    </message>
    <message>
        <source>IDS_DLG_TITLE</source>
        <translation>تنشيط الجهاز</translation>
    </message>
    <message>
        <source>IDS_BTN_BACK</source>
        <translation>السابق</translation>
    </message>
    <message>
        <source>IDS_BTN_NEXT</source>
        <translation>التالي</translation>
    </message>
    <message>
        <source>IDS_BTN_CANCEL</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>IDS_BTN_FINISH</source>
        <translation>إنهاء</translation>
    </message>
    <message>
        <source>IDS_BTN_AUTO</source>
        <translation>تنشيط تلقائي</translation>
    </message>
    <message>
        <source>IDS_BTN_MANUAL</source>
        <translation>تنشيط يدوي</translation>
    </message>
    <message>
        <source>IDS_AUTO_MSG</source>
        <translation>يتصل الجهاز بخدمة التنشيط لدى مشغّل الشبكة ويتم إعداده عبر الهواء.</translation>
    </message>
    <message>
        <source>IDS_MANUAL_MSG</source>
        <translation>أدخل بيانات التنشيط التي أعطاك إياها مشغّل الشبكة، مثل MIN وMDN وSID وملف PRL.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_BEGIN</source>
        <translation>جارٍ بدء التنشيط التلقائي. يُرجى الانتظار...</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_OTASP_NONE</source>
        <translation>في انتظار خدمة التنشيط...</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_IN_PROGRESS</source>
        <translation>التنشيط قيد التقدم...</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_SPL_UNLOCKED</source>
        <translation>تم إلغاء قفل برمجة الخدمة.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_NAM_DOWNLOADED</source>
        <translation>تم تنزيل وحدة تخصيص الرقم (NAM).</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_MDN_DOWNLOADED</source>
        <translation>تم تنزيل رقم دليل الهاتف المحمول (MDN).</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_IMSI_DOWNLOADED</source>
        <translation>تم تنزيل IMSI.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_PRL_DOWNLOADED</source>
        <translation>تم تنزيل قائمة التجوال المفضلة (PRL).</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_COMMIT_SUCCESS</source>
        <translation>تم حفظ بيانات التنشيط.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_PROG_SUCCESS</source>
        <translation>اكتملت البرمجة.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_PROG_FAILED</source>
        <translation>فشلت البرمجة.</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_SUCCESS</source>
        <translation>تم تنشيط الجهاز. سيُعاد تشغيله عند إغلاق هذه النافذة.</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_FAILED</source>
        <translation>فشل التنشيط. يُرجى المحاولة لاحقًا أو الاتصال بمشغّل الشبكة.</translation>
    </message>
    <message>
        <source>IDS_MSL_MSG</source>
        <translation>أدخل رمز قفل الدعم الرئيسي (MSL) المكوّن من 6 أرقام الذي حصلت عليه من مشغّل الشبكة.</translation>
    </message>
    <message>
        <source>IDS_MSL_PROMPT_MSL</source>
        <translation>MSL:</translation>
    </message>
    <message>
        <source>IDS_MSL_FAILED</source>
        <translation>لم يُقبل رمز MSL. لا يمكن متابعة التنشيط.</translation>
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
        <translation>فتح ملف PRL</translation>
    </message>
    <message>
        <source>IDS_PRL_FILE_FILTER</source>
        <extracomment>File dialog filter: keep the patterns in brackets and the ;; separator.</extracomment>
        <translation>ملفات PRL (*.prl);;كل الملفات (*)</translation>
    </message>
    <message>
        <source>IDS_PRL_FILE_NOT_EXIST</source>
        <translation>ملف PRL غير موجود أو لا يمكن فتحه.</translation>
    </message>
    <message>
        <source>IDS_PRL_NO_MEMORY</source>
        <translation>ملف PRL فارغ أو أكبر من أن تتم قراءته.</translation>
    </message>
    <message>
        <source>IDS_PRL_READ_ERROR</source>
        <translation>تعذّرت قراءة ملف PRL بالكامل.</translation>
    </message>
    <message>
        <source>IDS_ESN_MSG</source>
        <translation>يحتاج مشغّل الشبكة إلى الرقم أدناه ليعطيك مفتاح إلغاء القفل.</translation>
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
        <translation>أدخل مفتاح قفل الدعم لمرة واحدة المكوّن من 6 أرقام الذي حصلت عليه من مشغّل الشبكة.</translation>
    </message>
    <message>
        <source>IDS_OTKSL_PROMPT_PWD</source>
        <translation>المفتاح:</translation>
    </message>
    <message>
        <source>IDS_SPC_FAILED</source>
        <translation>لم يُقبل مفتاح قفل الدعم. أغلق هذه النافذة وابدأ التنشيط من جديد للمحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>IDS_FPLOCK_PROMPT</source>
        <translation>الجهاز مقفل. ضع إصبعك على المستشعر لإلغاء قفله.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GOOD_IMAGE</source>
        <translation>صورة بصمة جيدة.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_NO_FINGER</source>
        <translation>لم يتم اكتشاف أي إصبع.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_LIGHT</source>
        <translation>الصورة فاتحة جدًا. اضغط بقوة أكبر قليلًا.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_DRY</source>
        <translation>إصبعك جاف جدًا.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_DARK</source>
        <translation>الصورة داكنة جدًا. اضغط بخفة أكبر.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_HIGH</source>
        <translation>إصبعك مرتفع جدًا على المستشعر.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_LOW</source>
        <translation>إصبعك منخفض جدًا على المستشعر.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_LEFT</source>
        <translation>إصبعك بعيد جدًا إلى اليسار.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_RIGHT</source>
        <translation>إصبعك بعيد جدًا إلى اليمين.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_SMALL</source>
        <translation>مساحة البصمة صغيرة جدًا.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_STRANGE</source>
        <translation>تعذّر التعرّف على البصمة.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_BAD_QUALITY</source>
        <translation>جودة الصورة رديئة. يُرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER</source>
        <translation>ضع إصبعك على المستشعر.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER2</source>
        <translation>ضع إصبعك على المستشعر مرة أخرى.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER3</source>
        <translation>ضع إصبعك على المستشعر للمرة الثالثة.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_REMOVE_FINGER</source>
        <translation>ارفع إصبعك عن المستشعر.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CONSOLIDATION_FAIL</source>
        <translation>عينات البصمة غير متطابقة. يُرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CONSOLIDATION_SUCCEED</source>
        <translation>تم دمج عينات البصمة.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CLEAN_SENSOR</source>
        <translation>يُرجى تنظيف المستشعر.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_KEEP_FINGER</source>
        <translation>أبقِ إصبعك على المستشعر.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_START</source>
        <translation>مستشعر البصمة جاهز.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_VERIFY_START</source>
        <translation>جارٍ التحقق من بصمتك...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_ENROLL_START</source>
        <translation>بدأ تسجيل البصمة.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_FINGER_DETECT_START</source>
        <translation>في انتظار إصبع...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GUI_FINISH</source>
        <translation>انتهى.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GUI_FINISH_SUCCEED</source>
        <translation>اكتمل بنجاح.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GUI_FINISH_FAIL</source>
        <translation>فشلت العملية.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CALIB_START</source>
        <translation>جارٍ معايرة المستشعر...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_FAST</source>
        <translation>التمرير سريع جدًا. يُرجى التمرير ببطء أكبر.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_SKEWED</source>
        <translation>التمرير مائل جدًا. يُرجى التمرير بشكل مستقيم.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_SHORT</source>
        <translation>التمرير قصير جدًا. يُرجى تمرير طرف إصبعك بالكامل.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOUCH_SENSOR</source>
        <translation>المس المستشعر.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PROCESSING_IMAGE</source>
        <translation>جارٍ معالجة الصورة...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_SWIPE_IN_PROGRESS</source>
        <translation>التمرير قيد التقدم...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_BACKWARD_MOVEMENT</source>
        <translation>تم اكتشاف حركة عكسية. يُرجى التمرير في اتجاه واحد.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_JOINT_DETECTED</source>
        <translation>تم اكتشاف مفصل الإصبع. يُرجى استخدام طرف إصبعك.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CENTER_AND_PRESS_HARDER</source>
        <translation>ضع إصبعك في المنتصف واضغط بقوة أكبر.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_IMAGE_PROCESSED</source>
        <translation>تمت معالجة الصورة.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER4</source>
        <translation>ضع إصبعك على المستشعر للمرة الرابعة.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER5</source>
        <translation>ضع إصبعك على المستشعر للمرة الخامسة.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_ENROLL_PROGRESS</source>
        <translation>تسجيل البصمة قيد التقدم...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_NO_MATCH</source>
        <translation>البصمة غير متطابقة. يُرجى المحاولة مرة أخرى.</translation>
    </message>
</context>
</TS>
