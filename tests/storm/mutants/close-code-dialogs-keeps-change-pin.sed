# target: src/DeviceMgrUIPlugin/DeviceMgrServicePinDlg.cpp
# changes: 2
# A code dialog that opens leaves the change-PIN dialog open behind it: two
# dialogs ask for codes of one card at once.
s/{service->m_pdialogPINDlg\.data(), service->m_pdialogModifyDlg\.data()}/{service->m_pdialogPINDlg.data()}/
