#include "app/Session.h"

#include "widgets/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdio>

void AnswerDialogsUnattended()
{
    Dialogs::SetResponders(
        [](const Dialogs::MessageRequest& request) {
            std::printf("[%s] %s\n", qUtf8Printable(request.caption), qUtf8Printable(request.text));
            std::fflush(stdout);
            return request.buttons == Dialogs::Buttons::YesNo ? Dialogs::Answer::No : Dialogs::Answer::Ok;
        },
        [](const Dialogs::FileRequest& request) {
            std::printf("[%s] cancelled\n", qUtf8Printable(request.caption));
            std::fflush(stdout);
            return QString();
        });
}

void SaveScreenshots(const QString& directory)
{
    QDir().mkpath(directory);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        const QString name = window->objectName().isEmpty() ? QString(window->metaObject()->className())
                                                            : window->objectName();
        const QString path = QDir(directory).filePath(name + ".png");
        if (window->grab().save(path))
            std::printf("screenshot: %s\n", qUtf8Printable(QDir(path).absolutePath()));
        else
            std::printf("screenshot failed: %s\n", qUtf8Printable(path));
        std::fflush(stdout);
    }
}
