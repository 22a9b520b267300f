<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>TarvexPlugin</name>
    <message>
        <source>IDS_OK</source>
        <extracomment>Message box and dialog button.</extracomment>
        <translation>OK</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <extracomment>Message box and dialog button.</extracomment>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IDS_YES</source>
        <extracomment>Message box button.</extracomment>
        <translation>Yes</translation>
    </message>
    <message>
        <source>IDS_NO</source>
        <extracomment>Message box button.</extracomment>
        <translation>No</translation>
    </message>
</context>
</TS>
