# target: src/DeviceMgrUIPlugin/DeviceMgrServiceVerifyPin.cpp
# changes: 2
# After a wrong PIN the verify-PIN dialog keeps showing the attempts from
# before it: the user thinks there is one more try than the card allows.
/^    m_plabelVerifyPINTimes->setText($/,/^        resetAttemptsText(QStringLiteral("IDS_MAINFRM_PIN_REMAIN_PROMPT"), count));$/d
