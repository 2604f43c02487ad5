#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>

class KeyboardLabel;
class SimKeyButton;
struct PageScale;

// The on-screen keyboard page: a dark plate (`KeyboardLabel`) with a layer of
// 105 key caps over it, in a Windows or a Mac layout. Every click on a cap, and
// every click on the plate's hit map, emits one HID keyboard usage.
class KeyboardWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KeyboardWidget(QWidget *parent = nullptr);
    ~KeyboardWidget() override;

    void setMacLayout(bool isMac);
    void clearSelection();
    // The layer that holds every cap above the plate; the main view slides it
    // out and back while it switches the layout.
    QWidget *keyLayer() const { return m_keyLayer; }

signals:
    void keyClicked(uint16_t keyCode);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct KeyPlacement
    {
        QString id;
        unsigned short keyCode;
        QPoint pos;
    };

    void setupHotspots();
    void setupKeyLayer();
    void addKeyButton(const QString &id, int x, int y, unsigned short keyCode);
    QSize keySizeById(const QString &id) const;
    QString keyTextById(const QString &id) const;
    void refreshSystemDependentKeyTexts();
    void applyMacFunctionKeyIcons();
    void updateKeyLayerLayout();

    QList<KeyPlacement> keyPlacements() const;
    PageScale layoutScale() const;
    void onKeyButtonClicked(SimKeyButton *button, const QString &id, unsigned short keyCode);

    KeyboardLabel *m_keyboardLabel = nullptr;
    QWidget *m_keyLayer = nullptr;
    SimKeyButton *m_selectedKeyButton = nullptr;
    bool m_isMacLayout = false;
    QHash<QString, SimKeyButton *> m_keyButtons;
};
