#include "CAboutDlg.h"

platform::AboutBoxContent CAboutDlg::content()
{
    return {
        u"Mimbly1.0",
        tr("Mimbly，1.0 版").toStdU16String(),
        tr("由 Tumbo 开发者制作").toStdU16String(),
        tr("把gif图片放到当前目录下即可显示\n"
           "左键单击：拖动\n"
           "左键双击：切换图片\n"
           "右键单击：弹出菜单\n"
           "左键单击托盘图标：显示/隐藏\n"
           "右键单击托盘图标：弹出菜单")
            .toStdU16String(),
        tr("确定").toStdU16String(),
    };
}

int CAboutDlg::DoModal(platform::PetWindow &owner)
{
    return platform::runAboutBox(content(), owner);
}
