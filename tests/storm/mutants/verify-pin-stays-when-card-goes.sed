# target: src/DeviceMgrUIPlugin/DeviceMgrServicePinDlg.cpp
# changes: 1
# The verify-PIN dialog stays on screen when its card is pulled or switched
# away: the next card gets a PIN meant for another.
/^void CDeviceMgrService::closePinDlg()$/,/^}$/{
/^    dialog->closeWithoutQuestion();$/d
}
