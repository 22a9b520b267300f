# target: src/DeviceMgrUIPlugin/DeviceMgrServiceDevice.cpp
# changes: 1
# The PUK dialog stays on screen when its card is pulled: the user types a
# PUK for a card that is not there.
/^void CDeviceMgrService::closeAllPopups(bool closeChooser)$/,/^}$/{
/^            m_pdialogPUKDlg->closeWithoutQuestion();$/d
}
