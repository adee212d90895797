<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="en_US">
<context>
    <name>Shell</name>
    <message>
        <source>Flash on error occurs</source>
        <extracomment>status-bar prompt of Motion &gt; Flash on error; the same English text in every table</extracomment>
        <translation>Flash on error occurs</translation>
    </message>
    <message>
        <source>Flash Error</source>
        <extracomment>tool tip of the Flash on error button; the same English text in every table</extracomment>
        <translation>Flash Error</translation>
    </message>
    <message>
        <source>Flash on normal mode</source>
        <extracomment>status-bar prompt of Motion &gt; Flash on normal; the same English text in every table</extracomment>
        <translation>Flash on normal mode</translation>
    </message>
    <message>
        <source>Flash normal</source>
        <extracomment>tool tip of the Flash on normal button; the same English text in every table</extracomment>
        <translation>Flash normal</translation>
    </message>
    <message>
        <source>Starts or stops the protection mode</source>
        <extracomment>status-bar prompt of Protection &gt; On; the same English text in every table</extracomment>
        <translation>Starts or stops the protection mode</translation>
    </message>
    <message>
        <source>Protection mode</source>
        <extracomment>tool tip of the protection button; the same English text in every table</extracomment>
        <translation>Protection mode</translation>
    </message>
    <message>
        <source>Select COM1 port</source>
        <extracomment>status-bar prompt of Port &gt; COM1; the same English text in every table</extracomment>
        <translation>Select COM1 port</translation>
    </message>
    <message>
        <source>Select COM1</source>
        <extracomment>tool tip of the COM1 button; the same English text in every table</extracomment>
        <translation>Select COM1</translation>
    </message>
    <message>
        <source>Select COM2 port</source>
        <extracomment>status-bar prompt of Port &gt; COM2; the same English text in every table</extracomment>
        <translation>Select COM2 port</translation>
    </message>
    <message>
        <source>Select COM2</source>
        <extracomment>tool tip of the COM2 button; the same English text in every table</extracomment>
        <translation>Select COM2</translation>
    </message>
    <message>
        <source>Choose the serial device for COM1 and COM2</source>
        <extracomment>status-bar prompt of Port &gt; Devices...; the same English text in every table, as the other port commands</extracomment>
        <translation>Choose the serial device for COM1 and COM2</translation>
    </message>
    <message>
        <source>Set Baud rate to 9600 bps</source>
        <extracomment>status-bar prompt of Baud &gt; 9600; the same English text in every table</extracomment>
        <translation>Set Baud rate to 9600 bps</translation>
    </message>
    <message>
        <source>9600 bps</source>
        <extracomment>tool tip of the 9600 button; the same English text in every table</extracomment>
        <translation>9600 bps</translation>
    </message>
    <message>
        <source>Set Baud rate to 2400 bps</source>
        <extracomment>status-bar prompt of Baud &gt; 2400; the same English text in every table</extracomment>
        <translation>Set Baud rate to 2400 bps</translation>
    </message>
    <message>
        <source>2400 bps</source>
        <extracomment>tool tip of the 2400 button; the same English text in every table</extracomment>
        <translation>2400 bps</translation>
    </message>
    <message>
        <source>Set Baud rate to 1200 bps</source>
        <extracomment>status-bar prompt of Baud &gt; 1200; the same English text in every table</extracomment>
        <translation>Set Baud rate to 1200 bps</translation>
    </message>
    <message>
        <source>1200 bps</source>
        <extracomment>tool tip of the 1200 button; the same English text in every table</extracomment>
        <translation>1200 bps</translation>
    </message>
    <message>
        <source>Opens an existing document</source>
        <extracomment>status-bar prompt of File &gt; Open</extracomment>
        <translation>開啟現有的文件</translation>
    </message>
    <message>
        <source>Open</source>
        <extracomment>tool tip of the open button</extracomment>
        <translation>開啟舊檔</translation>
    </message>
    <message>
        <source>Quits the application; prompts to save documents</source>
        <extracomment>status-bar prompt of File &gt; Exit</extracomment>
        <translation>結束應用程式；提示儲存文件</translation>
    </message>
    <message>
        <source>displays the program information and copyright</source>
        <extracomment>status-bar prompt of About &gt; About Vennix</extracomment>
        <translation>顯示程式資訊和版權</translation>
    </message>
    <message>
        <source>about</source>
        <extracomment>tool tip of the About command</extracomment>
        <translation>關於</translation>
    </message>
    <message>
        <source>Vennix</source>
        <extracomment>application name: caption of every message box</extracomment>
        <translation>Vennix</translation>
    </message>
    <message>
        <source>Ready</source>
        <extracomment>status bar text when idle</extracomment>
        <translation>就緒</translation>
    </message>
    <message>
        <source>Resize window</source>
        <extracomment>system menu prompt: Size</extracomment>
        <translation>變更視窗大小</translation>
    </message>
    <message>
        <source>Move window</source>
        <extracomment>system menu prompt: Move</extracomment>
        <translation>移動視窗</translation>
    </message>
    <message>
        <source>Minimize window </source>
        <extracomment>system menu prompt: Minimize (the English text ends in a space)</extracomment>
        <translation>最小化視窗</translation>
    </message>
    <message>
        <source>Maximize window</source>
        <extracomment>system menu prompt: Maximize</extracomment>
        <translation>最大化視窗</translation>
    </message>
    <message>
        <source>Switch to next window</source>
        <extracomment>system menu prompt: next window</extracomment>
        <translation>切換到下一個視窗</translation>
    </message>
    <message>
        <source>Switch to previous window</source>
        <extracomment>system menu prompt: previous window</extracomment>
        <translation>切換到上一個視窗</translation>
    </message>
    <message>
        <source>Close current window and indicating save file</source>
        <extracomment>system menu prompt: Close</extracomment>
        <translation>關閉目前的視窗並提示儲存檔案</translation>
    </message>
    <message>
        <source>Restore window</source>
        <extracomment>system menu prompt: Restore</extracomment>
        <translation>還原視窗</translation>
    </message>
    <message>
        <source>Call task list</source>
        <extracomment>system menu prompt: task list</extracomment>
        <translation>啟動工作清單</translation>
    </message>
</context>
</TS>
