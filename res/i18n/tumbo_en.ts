<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Mimbly，1.0 版</source>
        <translation>Mimbly, version 1.0</translation>
    </message>
    <message>
        <source>由 Tumbo 开发者制作</source>
        <translation>By the Tumbo developers</translation>
    </message>
    <message>
        <source>把gif图片放到当前目录下即可显示
左键单击：拖动
左键双击：切换图片
右键单击：弹出菜单
左键单击托盘图标：显示/隐藏
右键单击托盘图标：弹出菜单</source>
        <translation>Drop GIFs in the current folder
Left button: drag
Double-click: next picture
Right-click: menu
Tray click: show/hide
Tray right-click: menu</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CTumboDlg</name>
    <message>
        <source>my dog
单击：显示/隐藏窗口
右键：弹出菜单</source>
        <translation>my dog
Click: show/hide the window
Right-click: menu</translation>
    </message>
    <message>
        <source>总在最前</source>
        <translation>Always on Top</translation>
    </message>
    <message>
        <source>联系作者</source>
        <translation>Contact the Author</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>显示/隐藏</source>
        <translation>Show/Hide</translation>
    </message>
    <message>
        <source>tumbo: 无法打开“%1”：%2
</source>
        <translation>tumbo: cannot open &apos;%1&apos;: %2
</translation>
    </message>
</context>
</TS>
