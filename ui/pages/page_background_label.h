#pragma once

#include <QLabel>
#include <QString>

// A page's background picture, stretched over the whole label. The picture is
// decoded only while the label is on screen, straight into one copy at the size
// it is shown, and let go when the page is hidden: the pages take turns in one
// stack, so of all their backgrounds only the shown one is ever held.
class PageBackgroundLabel : public QLabel
{
    Q_OBJECT

public:
    PageBackgroundLabel(const QString &path, QWidget *parent);

    // Whether the file is there and reads as a picture (judged from its header).
    bool hasPicture() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPictureAtCurrentSize();

    QString m_path;
};

// A background under the page's widgets showing `path` stretched over the page;
// without the picture it logs `failureMessage` and stays empty.
QLabel *createPageBackground(QWidget *page, const QString &path, const char *failureMessage);
