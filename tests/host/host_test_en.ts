<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>TarvexPlugin</name>
    <message>
        <source>IDS_YES</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>IDS_NO</source>
        <translation>No</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DeviceMgrUIPlugin</name>
    <message>
        <source>IDS_YES</source>
        <translation>Yes of the plugin</translation>
    </message>
    <message>
        <source>IDS_MAINFRM_PROMPT</source>
        <translation>Prompt ü</translation>
    </message>
</context>
</TS>
