/*
 * Checks the rule that maps a screen's available area to the main window size, through a table of
 * areas and expected sizes. Every expected size is 16:9, rounded down.
 */
#include "app/window_size_rule.h"

#include <QTest>

class WindowSizeRuleTest : public QObject
{
    Q_OBJECT

private slots:
    void sizeForArea_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("window");
        // In the expected rows, areas up to 1920 wide keep their width: 1366x768 gives 768 * 16 /
        // 9 = 1365.33, which is 1365. Wider areas use three quarters of the width: 2880 * 0.75 =
        // 2160 and 2160 * 9 / 16 = 1215. The 0x0 row expects width 1 and height 0.
        const struct { int aw, ah, ww, wh; } rows[] = {
            {1024, 768, 1024, 576},   {1280, 800, 1280, 720},   {1366, 768, 1365, 768},
            {1440, 900, 1440, 810},   {1512, 982, 1512, 850},   {1919, 1080, 1919, 1079},
            {1920, 1055, 1875, 1055}, {1920, 1080, 1920, 1080}, {1920, 1200, 1920, 1080},
            {2559, 1440, 1919, 1079}, {2560, 1415, 1920, 1080}, {2560, 1440, 1920, 1080},
            {2880, 1800, 2160, 1215}, {3440, 1440, 2560, 1440}, {3840, 2160, 2880, 1620},
            {5120, 2880, 3840, 2160}, {1280, 720, 1280, 720},
            // Degenerate areas are raised to one pixel instead of dividing by zero.
            {0, 0, 1, 0},
        };
        for (const auto &row : rows)
            QTest::addRow("%dx%d", row.aw, row.ah) << QSize(row.aw, row.ah) << QSize(row.ww, row.wh);
    }

    void sizeForArea()
    {
        QFETCH(QSize, area);
        QFETCH(QSize, window);
        QCOMPARE(mainWindowSizeForArea(area), window);
    }

    void noScreenSize()
    {
        // The expected size when no screen is available.
        QCOMPARE(kMainWindowSizeWithoutScreen, QSize(1280, 720));
    }
};

QTEST_APPLESS_MAIN(WindowSizeRuleTest)
#include "tst_window_size_rule.moc"
