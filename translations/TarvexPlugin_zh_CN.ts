<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>TarvexPlugin</name>
    <message>
        <source>IDS_OK</source>
        <extracomment>Message box and dialog button.</extracomment>
        <translation>确定</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <extracomment>Message box and dialog button.</extracomment>
        <translation>取消</translation>
    </message>
    <message>
        <source>IDS_YES</source>
        <extracomment>Message box button.</extracomment>
        <translation>是</translation>
    </message>
    <message>
        <source>IDS_NO</source>
        <extracomment>Message box button.</extracomment>
        <translation>否</translation>
    </message>
</context>
<context>
    <name>QGuiApplication</name>
    <message>
        <source>QT_LAYOUT_DIRECTION</source>
        <comment>Translate this string to the string 'LTR' in left-to-right languages or to 'RTL' in right-to-left languages (such as Hebrew and Arabic) to get proper widget layout.</comment>
        <extracomment>Direction of the host's windows and the plugin's dialogs: RTL for right-to-left scripts, LTR otherwise.</extracomment>
        <translation>LTR</translation>
    </message>
</context>
</TS>
