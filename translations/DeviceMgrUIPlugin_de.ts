<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en_US">
<context>
    <name>DeviceMgrUIPlugin</name>
    <message>
        <source>IDS_INIT_DEV_UNDERWAY</source>
        <translation>Das Gerät wird initialisiert. Bitte warten...</translation>
    </message>
    <message>
        <source>IDS_DETECTE_DEVICE</source>
        <translation>Gerät erkannt.</translation>
    </message>
    <message>
        <source>IDS_DEVICE_INVALID</source>
        <translation>Das Gerät ist ungültig und kann nicht verwendet werden.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PROMPT</source>
        <extracomment>Title of message boxes and of the fingerprint-lock window.</extracomment>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_ERROR_PROMPT</source>
        <extracomment>Title of the PRL file error boxes.</extracomment>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>IDS_SIM_INVALID</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>Die %s-Karte ist ungültig. Bitte legen Sie eine gültige Karte ein.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_VERIFY_WINDOWSTXT</source>
        <translation>PIN eingeben</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_PIN_PROMPT</source>
        <translation>Geben Sie die PIN ein (4 bis 8 Ziffern):</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_REMAIN_PROMPT</source>
        <extracomment>Only the text before %d is shown, followed by the number of PIN attempts left. Keep %d at the end.</extracomment>
        <translation>Verbleibende Versuche: %d</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_UNKNOWN</source>
        <extracomment>Shown after the attempts text, or alone, when the number of attempts is unknown.</extracomment>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_OK_PROMPT</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CANCEL_PROMPT</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_CANCELPROMPT</source>
        <extracomment>Asked with Yes/No or with OK/Cancel.</extracomment>
        <translation>Ohne den Code kann die Karte nicht verwendet werden. Dieses Fenster trotzdem schließen?</translation>
    </message>
    <message>
        <source>IDS_PROMPT_CALLING_DISABLE</source>
        <translation>Dieser Vorgang ist während eines Anrufs nicht möglich.</translation>
    </message>
    <message>
        <source>IDS_PIN_CHECK_FAILED</source>
        <translation>Die PIN ist falsch.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_ENABLE_WINDOWSTXT</source>
        <translation>PIN aktivieren</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_DISABLE_WINDOWSTXT</source>
        <translation>PIN deaktivieren</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_ENABLEPIN_SUCCESS</source>
        <translation>Die PIN-Abfrage wurde aktiviert.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_DISABLEPIN_SUCCESS</source>
        <translation>Die PIN-Abfrage wurde deaktiviert.</translation>
    </message>
    <message>
        <source>IDS_PIN_ENABLE_FAILED</source>
        <translation>Die PIN ist falsch. Die PIN-Abfrage wurde nicht aktiviert.</translation>
    </message>
    <message>
        <source>IDS_PIN_DISABLE_FAILED</source>
        <translation>Die PIN ist falsch. Die PIN-Abfrage wurde nicht deaktiviert.</translation>
    </message>
    <message>
        <source>IDS_PIN_PIN_LOCKED</source>
        <translation>Die PIN ist gesperrt. Geben Sie die PUK ein, um sie zu entsperren.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_CHANGE_WINDOWSTXT</source>
        <translation>PIN ändern</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_OLD_PIN_PROMPT</source>
        <translation>Aktuelle PIN:</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_NEW_PIN_PROMPT</source>
        <translation>Neue PIN:</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_NEW_PIN_PROMPT2</source>
        <translation>Neue PIN bestätigen:</translation>
    </message>
    <message>
        <source>IDS_PIN_MSG_PIN_DIFFER</source>
        <translation>Die neuen PIN-Eingaben stimmen nicht überein oder sind nicht 4 bis 8 Ziffern lang.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CHANGEPIN_SUCCESS</source>
        <translation>Die PIN wurde geändert.</translation>
    </message>
    <message>
        <source>IDS_PIN_CHANGE_FAILED</source>
        <translation>Die aktuelle PIN ist falsch. Die PIN wurde nicht geändert.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PIN_UNLOCK_WINDOWSTXT</source>
        <translation>PIN entsperren</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_INPUT_PUK_PROMPT</source>
        <translation>PUK:</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PUK_REMAIN_PROMPT</source>
        <extracomment>Only the text before %d is shown, followed by the number of PUK attempts left. Keep %d at the end.</extracomment>
        <translation>Verbleibende PUK-Versuche: %d</translation>
    </message>
    <message>
        <source>IDS_PIN_PUK_FAILED</source>
        <translation>Die PUK ist falsch.</translation>
    </message>
    <message>
        <source>IDS_PIN_SIM_LOCKED</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>Die %s-Karte ist dauerhaft gesperrt. Bitte wenden Sie sich an Ihren Mobilfunkanbieter.</translation>
    </message>
    <message>
        <source>IDS_MSG_WWAN_PRIVILIGE</source>
        <translation>Dieses Programm darf diesen Vorgang nicht ausführen. Bitte entsperren Sie die PIN in den WWAN-Einstellungen des Systems.</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_CAPTION</source>
        <translation>Datenkarte entsperren</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_INPUTPLEASE</source>
        <translation>Diese Datenkarte ist an ein Netz gebunden. Geben Sie den 8-stelligen Entsperrcode ein:</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_LEFTTIMES</source>
        <extracomment>Only the text before %d is shown, followed by the number of unlock attempts left. Keep %d at the end.</extracomment>
        <translation>Verbleibende Versuche: %d</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_CARDLOCKDLG_CANCELPROMPT</source>
        <translation>Ohne den Entsperrcode bleibt die Datenkarte gesperrt. Dieses Fenster trotzdem schließen?</translation>
    </message>
    <message>
        <source>IDS_MSG_CARD_BLOCKED</source>
        <translation>Die Datenkarte ist dauerhaft gesperrt. Bitte wenden Sie sich an Ihren Netzbetreiber.</translation>
    </message>
    <message>
        <source>IDS_CARDLOCKDLG_DEADLOCK</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>Diese Datenkarte ist an ein anderes Netz gebunden und kann mit dieser %s-Karte nicht verwendet werden. Bitte wenden Sie sich an Ihren Netzbetreiber.</translation>
    </message>
    <message>
        <source>IDS_CARDLOCKDLG_FORCE_EXIT</source>
        <extracomment>%s is replaced by the card type, for example SIM/USIM or UIM.</extracomment>
        <translation>Diese Datenkarte ist an ein anderes Netz gebunden und kann mit dieser %s-Karte nicht verwendet werden. Die Anwendung wird jetzt beendet.</translation>
    </message>
    <message>
        <source>IDS_DEV_MGR_PROMPT</source>
        <translation>Gerät auswählen</translation>
    </message>
    <message>
        <source>IDS_MGR_LIST_PROMPT</source>
        <translation>Es sind mehrere Geräte angeschlossen. Wählen Sie das Gerät aus, das verwendet werden soll:</translation>
    </message>
    <message>
        <source>IDS_DEVICE_NAME</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>IDS_PROMPT_CAPTION</source>
        <translation>Gerät wechseln</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_DEVICE_FALSE</source>
        <extracomment>Asked with Yes/No.</extracomment>
        <translation>Das aktuelle Gerät wird nicht mehr verwendet. Zum ausgewählten Gerät wechseln?</translation>
    </message>
    <message>
        <source>IDS_DLG_TITLE</source>
        <translation>Geräteaktivierung</translation>
    </message>
    <message>
        <source>IDS_BTN_BACK</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>IDS_BTN_NEXT</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>IDS_BTN_CANCEL</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>IDS_BTN_FINISH</source>
        <translation>Fertigstellen</translation>
    </message>
    <message>
        <source>IDS_BTN_AUTO</source>
        <translation>Automatische Aktivierung</translation>
    </message>
    <message>
        <source>IDS_BTN_MANUAL</source>
        <translation>Manuelle Aktivierung</translation>
    </message>
    <message>
        <source>IDS_AUTO_MSG</source>
        <translation>Das Gerät ruft den Aktivierungsdienst Ihres Netzbetreibers an und wird über die Luftschnittstelle eingerichtet.</translation>
    </message>
    <message>
        <source>IDS_MANUAL_MSG</source>
        <translation>Geben Sie die Aktivierungsdaten ein, die Sie von Ihrem Netzbetreiber erhalten haben, etwa MIN, MDN, SID und die PRL-Datei.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_BEGIN</source>
        <translation>Die automatische Aktivierung wird gestartet. Bitte warten...</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_OTASP_NONE</source>
        <translation>Warten auf den Aktivierungsdienst...</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_IN_PROGRESS</source>
        <translation>Aktivierung läuft...</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_SPL_UNLOCKED</source>
        <translation>Programmiersperre (SPL) aufgehoben.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_NAM_DOWNLOADED</source>
        <translation>Nummernzuordnungsmodul (NAM) heruntergeladen.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_MDN_DOWNLOADED</source>
        <translation>Rufnummer (MDN) heruntergeladen.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_IMSI_DOWNLOADED</source>
        <translation>IMSI heruntergeladen.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_PRL_DOWNLOADED</source>
        <translation>Bevorzugte Roamingliste (PRL) heruntergeladen.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_COMMIT_SUCCESS</source>
        <translation>Aktivierungsdaten gespeichert.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_PROG_SUCCESS</source>
        <translation>Programmierung abgeschlossen.</translation>
    </message>
    <message>
        <source>IDS_AUTOACT_STATE_PROG_FAILED</source>
        <translation>Programmierung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_SUCCESS</source>
        <translation>Das Gerät wurde aktiviert. Es startet neu, wenn Sie dieses Fenster schließen.</translation>
    </message>
    <message>
        <source>IDS_ACTIVE_FAILED</source>
        <translation>Die Aktivierung ist fehlgeschlagen. Bitte versuchen Sie es später erneut oder wenden Sie sich an Ihren Netzbetreiber.</translation>
    </message>
    <message>
        <source>IDS_MSL_MSG</source>
        <translation>Geben Sie den 6-stelligen MSL-Code (Master Subsidy Lock) Ihres Netzbetreibers ein.</translation>
    </message>
    <message>
        <source>IDS_MSL_PROMPT_MSL</source>
        <translation>MSL:</translation>
    </message>
    <message>
        <source>IDS_MSL_FAILED</source>
        <translation>Der MSL-Code wurde nicht angenommen. Die Aktivierung kann nicht fortgesetzt werden.</translation>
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
        <translation>PRL-Datei öffnen</translation>
    </message>
    <message>
        <source>IDS_PRL_FILE_FILTER</source>
        <extracomment>File dialog filter: keep the patterns in brackets and the ;; separator.</extracomment>
        <translation>PRL-Dateien (*.prl);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>IDS_PRL_FILE_NOT_EXIST</source>
        <translation>Die PRL-Datei existiert nicht oder kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>IDS_PRL_NO_MEMORY</source>
        <translation>Die PRL-Datei ist leer oder zu groß zum Lesen.</translation>
    </message>
    <message>
        <source>IDS_PRL_READ_ERROR</source>
        <translation>Die PRL-Datei konnte nicht vollständig gelesen werden.</translation>
    </message>
    <message>
        <source>IDS_ESN_MSG</source>
        <translation>Ihr Netzbetreiber benötigt die folgende Nummer, um Ihnen den Entsperrschlüssel zu geben.</translation>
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
        <translation>Geben Sie den 6-stelligen Einmal-Entsperrschlüssel (Subsidy Lock) Ihres Netzbetreibers ein.</translation>
    </message>
    <message>
        <source>IDS_OTKSL_PROMPT_PWD</source>
        <translation>Schlüssel:</translation>
    </message>
    <message>
        <source>IDS_SPC_FAILED</source>
        <translation>Der Entsperrschlüssel wurde nicht angenommen. Schließen Sie dieses Fenster und starten Sie die Aktivierung erneut, um es noch einmal zu versuchen.</translation>
    </message>
    <message>
        <source>IDS_FPLOCK_PROMPT</source>
        <translation>Das Gerät ist gesperrt. Legen Sie Ihren Finger auf den Sensor, um es zu entsperren.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GOOD_IMAGE</source>
        <translation>Gutes Fingerabdruckbild.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_NO_FINGER</source>
        <translation>Kein Finger erkannt.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_LIGHT</source>
        <translation>Das Bild ist zu hell. Drücken Sie etwas fester.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_DRY</source>
        <translation>Ihr Finger ist zu trocken.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_DARK</source>
        <translation>Das Bild ist zu dunkel. Drücken Sie etwas leichter.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_HIGH</source>
        <translation>Ihr Finger liegt zu weit oben auf dem Sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_LOW</source>
        <translation>Ihr Finger liegt zu weit unten auf dem Sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_LEFT</source>
        <translation>Ihr Finger liegt zu weit links.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_RIGHT</source>
        <translation>Ihr Finger liegt zu weit rechts.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_SMALL</source>
        <translation>Die Fläche des Fingerabdrucks ist zu klein.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_STRANGE</source>
        <translation>Der Fingerabdruck konnte nicht erkannt werden.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_BAD_QUALITY</source>
        <translation>Schlechte Bildqualität. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER</source>
        <translation>Legen Sie Ihren Finger auf den Sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER2</source>
        <translation>Legen Sie Ihren Finger erneut auf den Sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER3</source>
        <translation>Legen Sie Ihren Finger ein drittes Mal auf den Sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_REMOVE_FINGER</source>
        <translation>Nehmen Sie Ihren Finger vom Sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CONSOLIDATION_FAIL</source>
        <translation>Die Fingerabdruckproben stimmen nicht überein. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CONSOLIDATION_SUCCEED</source>
        <translation>Die Fingerabdruckproben wurden zusammengeführt.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CLEAN_SENSOR</source>
        <translation>Bitte reinigen Sie den Sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_KEEP_FINGER</source>
        <translation>Lassen Sie Ihren Finger auf dem Sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_START</source>
        <translation>Fingerabdrucksensor bereit.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_VERIFY_START</source>
        <translation>Ihr Fingerabdruck wird überprüft...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_ENROLL_START</source>
        <translation>Erfassung des Fingerabdrucks gestartet.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_FINGER_DETECT_START</source>
        <translation>Warten auf einen Finger...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GUI_FINISH</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GUI_FINISH_SUCCEED</source>
        <translation>Erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_GUI_FINISH_FAIL</source>
        <translation>Der Vorgang ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CALIB_START</source>
        <translation>Der Sensor wird kalibriert...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_FAST</source>
        <translation>Zu schnell gewischt. Bitte wischen Sie langsamer.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_SKEWED</source>
        <translation>Zu schräg gewischt. Bitte wischen Sie gerade.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOO_SHORT</source>
        <translation>Zu kurz gewischt. Bitte wischen Sie mit der ganzen Fingerkuppe.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_TOUCH_SENSOR</source>
        <translation>Berühren Sie den Sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PROCESSING_IMAGE</source>
        <translation>Das Bild wird verarbeitet...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_SWIPE_IN_PROGRESS</source>
        <translation>Wischen läuft...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_BACKWARD_MOVEMENT</source>
        <translation>Rückwärtsbewegung erkannt. Bitte wischen Sie in eine Richtung.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_JOINT_DETECTED</source>
        <translation>Fingergelenk erkannt. Bitte verwenden Sie Ihre Fingerkuppe.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_CENTER_AND_PRESS_HARDER</source>
        <translation>Legen Sie den Finger mittig auf und drücken Sie fester.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_IMAGE_PROCESSED</source>
        <translation>Bild verarbeitet.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER4</source>
        <translation>Legen Sie Ihren Finger ein viertes Mal auf den Sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_PUT_FINGER5</source>
        <translation>Legen Sie Ihren Finger ein fünftes Mal auf den Sensor.</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_ENROLL_PROGRESS</source>
        <translation>Erfassung des Fingerabdrucks läuft...</translation>
    </message>
    <message>
        <source>IDS_GUIMSG_NO_MATCH</source>
        <translation>Der Fingerabdruck stimmt nicht überein. Bitte versuchen Sie es erneut.</translation>
    </message>
</context>
</TS>
