<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>Shell</name>
    <message>
        <source>Flash on error occurs</source>
        <extracomment>status-bar prompt of Motion &gt; Flash on error</extracomment>
        <translation>Flash on error occurs</translation>
    </message>
    <message>
        <source>Flash Error</source>
        <extracomment>tool tip of the Flash on error button</extracomment>
        <translation>Flash Error</translation>
    </message>
    <message>
        <source>Flash on normal mode</source>
        <extracomment>status-bar prompt of Motion &gt; Flash on normal</extracomment>
        <translation>Flash on normal mode</translation>
    </message>
    <message>
        <source>Flash normal</source>
        <extracomment>tool tip of the Flash on normal button</extracomment>
        <translation>Flash normal</translation>
    </message>
    <message>
        <source>Starts or stops the protection mode</source>
        <extracomment>status-bar prompt of Protection &gt; On</extracomment>
        <translation>Starts or stops the protection mode</translation>
    </message>
    <message>
        <source>Protection mode</source>
        <extracomment>tool tip of the protection button</extracomment>
        <translation>Protection mode</translation>
    </message>
    <message>
        <source>Select COM1 port</source>
        <extracomment>status-bar prompt of Port &gt; COM1</extracomment>
        <translation>Select COM1 port</translation>
    </message>
    <message>
        <source>Select COM1</source>
        <extracomment>tool tip of the COM1 button</extracomment>
        <translation>Select COM1</translation>
    </message>
    <message>
        <source>Select COM2 port</source>
        <extracomment>status-bar prompt of Port &gt; COM2</extracomment>
        <translation>Select COM2 port</translation>
    </message>
    <message>
        <source>Select COM2</source>
        <extracomment>tool tip of the COM2 button</extracomment>
        <translation>Select COM2</translation>
    </message>
    <message>
        <source>Choose the serial device for COM1 and COM2</source>
        <extracomment>status-bar prompt of Port &gt; Devices...</extracomment>
        <translation>Choose the serial device for COM1 and COM2</translation>
    </message>
    <message>
        <source>Set Baud rate to 9600 bps</source>
        <extracomment>status-bar prompt of Baud &gt; 9600</extracomment>
        <translation>Set Baud rate to 9600 bps</translation>
    </message>
    <message>
        <source>9600 bps</source>
        <extracomment>tool tip of the 9600 button</extracomment>
        <translation>9600 bps</translation>
    </message>
    <message>
        <source>Set Baud rate to 2400 bps</source>
        <extracomment>status-bar prompt of Baud &gt; 2400</extracomment>
        <translation>Set Baud rate to 2400 bps</translation>
    </message>
    <message>
        <source>2400 bps</source>
        <extracomment>tool tip of the 2400 button</extracomment>
        <translation>2400 bps</translation>
    </message>
    <message>
        <source>Set Baud rate to 1200 bps</source>
        <extracomment>status-bar prompt of Baud &gt; 1200</extracomment>
        <translation>Set Baud rate to 1200 bps</translation>
    </message>
    <message>
        <source>1200 bps</source>
        <extracomment>tool tip of the 1200 button</extracomment>
        <translation>1200 bps</translation>
    </message>
    <message>
        <source>Opens an existing document</source>
        <extracomment>status-bar prompt of File &gt; Open</extracomment>
        <translation>Opens an existing document</translation>
    </message>
    <message>
        <source>Open</source>
        <extracomment>tool tip of the open button</extracomment>
        <translation>Open</translation>
    </message>
    <message>
        <source>Quits the application; prompts to save documents</source>
        <extracomment>status-bar prompt of File &gt; Exit</extracomment>
        <translation>Quits the application; prompts to save documents</translation>
    </message>
    <message>
        <source>displays the program information and copyright</source>
        <extracomment>status-bar prompt of About &gt; About Vennix</extracomment>
        <translation>displays the program information and copyright</translation>
    </message>
    <message>
        <source>about</source>
        <extracomment>tool tip of the About command</extracomment>
        <translation>about</translation>
    </message>
    <message>
        <source>Vennix</source>
        <extracomment>application name: caption of every message box</extracomment>
        <translation>Vennix</translation>
    </message>
    <message>
        <source>Ready</source>
        <extracomment>status bar text when idle</extracomment>
        <translation>Ready</translation>
    </message>
    <message>
        <source>Resize window</source>
        <extracomment>system menu prompt: Size</extracomment>
        <translation>Resize window</translation>
    </message>
    <message>
        <source>Move window</source>
        <extracomment>system menu prompt: Move</extracomment>
        <translation>Move window</translation>
    </message>
    <message>
        <source>Minimize window </source>
        <extracomment>system menu prompt: Minimize (the English text ends in a space)</extracomment>
        <translation>Minimize window </translation>
    </message>
    <message>
        <source>Maximize window</source>
        <extracomment>system menu prompt: Maximize</extracomment>
        <translation>Maximize window</translation>
    </message>
    <message>
        <source>Switch to next window</source>
        <extracomment>system menu prompt: next window</extracomment>
        <translation>Switch to next window</translation>
    </message>
    <message>
        <source>Switch to previous window</source>
        <extracomment>system menu prompt: previous window</extracomment>
        <translation>Switch to previous window</translation>
    </message>
    <message>
        <source>Close current window and indicating save file</source>
        <extracomment>system menu prompt: Close</extracomment>
        <translation>Close current window and indicating save file</translation>
    </message>
    <message>
        <source>Restore window</source>
        <extracomment>system menu prompt: Restore</extracomment>
        <translation>Restore window</translation>
    </message>
    <message>
        <source>Call task list</source>
        <extracomment>system menu prompt: task list</extracomment>
        <translation>Call task list</translation>
    </message>
</context>
</TS>
