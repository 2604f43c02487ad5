#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class QLabel;
class SimKeyButton;

// The combination page: ready-made binding names (modifier prefixes and sets,
// shifted symbols, F13 to F24) as caps. A click selects the cap and emits its
// name unchanged.
class CombinationWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CombinationWidget(QWidget *parent = nullptr);
    ~CombinationWidget() override;

    void clearSelection();

signals:
    void combinationClicked(const QString &combination);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUI();
    void setupButtons();
    void addCombinationButton(int x, int y, int width, int height, const QString &combination);
    int buttonWidthForCombination(const QString &combination) const;
    void updateButtonLayout();

    template <typename Visit>
    void forEachDesignRect(Visit visit) const;

    QLabel *m_background = nullptr;
    SimKeyButton *m_selectedButton = nullptr;
    QHash<QString, SimKeyButton *> m_buttons;
};
