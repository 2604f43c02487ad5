/*
 * Drives a connected knob view through KnobViewFixture and checks the effects of picking caps on
 * the pages: the selected key's binding list, the callout text, the delay store, the keyClicked
 * signal and the log. Each test starts from showConnected in init and must pass tearDownCleanly in
 * cleanup. Picks are strings of a kind and a cap name handed to pickAll or pickCap, and clicking a
 * knob key label selects that key beforehand. useLayout switches between the Mac and Windows
 * layouts through the system options on the first tab only when the current layout differs.
 */
#include "tests/main/page_pick_support.h"

#include "ui/pages/delay_widget.h"

#include <QSignalSpy>

// What the picks on the pages bind to the selected knob key, the limit of 18,
// and the restore of the defaults with its confirmation.
class PagePicksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void picksBindToTheSelectedKnobKey_data();
    void picksBindToTheSelectedKnobKey();
    void replacingPickKeepsTheDelays();
    void pickLogLines_data();
    void pickLogLines();
    void limitWarnsAndKeepsTheLists_data();
    void limitWarnsAndKeepsTheLists();
    void restoreAsksInACoveringOverlay();
    void restoreCancelChangesNothing();
    void restoreConfirmGivesTheDefaults();

private:
    MainLayoutWidget &view() { return *f->view; }
    // The delay page is found by type anywhere in the view, so the store checks read the same
    // store the view writes to.
    DelayWidget *delayPage() { return view().findChild<DelayWidget *>(); }
    void useLayout(bool mac)
    {
        // Switching is skipped when the layout already matches, which avoids the animated slide
        // and its wait.
        if (Probe::isMacLayout(view()) == mac)
            return;
        QVERIFY(openTab(view(), 0));
        click(Probe::systemOption(view(), mac));
        QCOMPARE(Probe::isMacLayout(view()), mac);
        QTest::qWait(300);  // the keys slide out and back
    }
    std::unique_ptr<KnobViewFixture> f;
};

void PagePicksTest::initTestCase()
{
    applyApplicationFont();
}

void PagePicksTest::init()
{
    f = std::make_unique<KnobViewFixture>();
    QVERIFY(f->showConnected());
}

void PagePicksTest::cleanup()
{
    QVERIFY(f->tearDownCleanly());
    f.reset();
}

void PagePicksTest::picksBindToTheSelectedKnobKey_data()
{
    QTest::addColumn<QStringList>("before");  // bound first, to knob key 1
    QTest::addColumn<int>("knobKey");         // 0: none selected
    QTest::addColumn<bool>("mac");
    QTest::addColumn<QStringList>("picks");
    QTest::addColumn<QList<quint16>>("codes");
    QTest::addColumn<QStringList>("combinations");
    QTest::addColumn<QStringList>("names");

    // Rows cover media, mouse and Procreate picks replacing whole lists, modifiers becoming
    // combinations whose names differ by layout, plain keys producing codes, lists keeping pick
    // order, and key 0 where no label is clicked.
    QTest::newRow("three keys, then 音量+") << QStringList{} << 2 << true
                                           << QStringList{"key:a", "key:b", "key:c", "media:音量+"}
                                           << QList<quint16>{} << QStringList{"音量+"} << QStringList{"音量+"};
    QTest::newRow("音量+ with no selection") << QStringList{} << 0 << true << QStringList{"media:音量+"}
                                             << QList<quint16>{} << QStringList{} << QStringList{};
    QTest::newRow("keys with no selection") << QStringList{} << 0 << true << QStringList{"key:a", "combo:F13"}
                                            << QList<quint16>{} << QStringList{} << QStringList{};
    QTest::newRow("鼠标左键, then 点赞") << QStringList{} << 1 << true
                                        << QStringList{"mouse:鼠标左键", "mouse:点赞"} << QList<quint16>{}
                                        << QStringList{"点赞"} << QStringList{"点赞"};
    // Procreate picks behave like media picks here: the earlier key and combination are dropped
    // and only the Procreate name remains.
    QTest::newRow("Procreate replaces keys") << QStringList{} << 5 << true
                                             << QStringList{"key:a", "combo:Ctrl+Shift+", "procreate:撤销"}
                                             << QList<quint16>{} << QStringList{"撤销"} << QStringList{"撤销"};
    QTest::newRow("left Control on Mac") << QStringList{} << 3 << true << QStringList{"key:ctrl_left"}
                                         << QList<quint16>{} << QStringList{"control"} << QStringList{"control"};
    QTest::newRow("left Control on Windows") << QStringList{} << 3 << false << QStringList{"key:ctrl_left"}
                                             << QList<quint16>{} << QStringList{"Ctrl+"} << QStringList{"Ctrl+"};
    QTest::newRow("A") << QStringList{} << 4 << true << QStringList{"key:a"} << QList<quint16>{0x04}
                       << QStringList{} << QStringList{"A"};
    // Plain keys go to codes and modifiers or combination caps to combinations, while names keep
    // every pick in the order it was made.
    QTest::newRow("keys and combinations in order")
        << QStringList{} << 4 << false << QStringList{"key:a", "combo:Ctrl+Shift+", "key:f13", "key:shift_left"}
        << QList<quint16>{0x04, 0x68} << QStringList{"Ctrl+Shift+", "Shift+"}
        << QStringList{"A", "Ctrl+Shift+", "F13", "Shift+"};
    QTest::newRow("keys after a multimedia name") << QStringList{} << 2 << true
                                                  << QStringList{"media:静音", "key:a"} << QList<quint16>{0x04}
                                                  << QStringList{"静音"} << QStringList{"静音", "A"};
    QTest::newRow("other knob keys untouched")
        << QStringList{"key:z"} << 2 << true << QStringList{"mouse:点赞"} << QList<quint16>{}
        << QStringList{"点赞"} << QStringList{"点赞"};
}

void PagePicksTest::picksBindToTheSelectedKnobKey()
{
    QFETCH(QStringList, before);
    QFETCH(int, knobKey);
    QFETCH(bool, mac);
    QFETCH(QStringList, picks);
    QFETCH(QList<quint16>, codes);
    QFETCH(QStringList, combinations);
    QFETCH(QStringList, names);

    useLayout(mac);
    // before is always bound to knob key 1, so the other-keys row can check that key 1 keeps its
    // list while key 2 changes.
    if (!before.isEmpty()) {
        click(Probe::knobKeyLabel(view(), 1));
        pickAll(*f, before);
    }
    // A copy taken before the selection, used to show that key 1 is left alone by picks aimed
    // elsewhere.
    const knobcodec::KnobBindingList firstBefore = view().knobKeyBindings(1);
    if (knobKey > 0)
        click(Probe::knobKeyLabel(view(), knobKey));
    QCOMPARE(Probe::currentKnobKey(view()), knobKey);
    // The spy starts after the before picks, so it counts only the picks of this row.
    QSignalSpy keyClicks(&view(), &MainLayoutWidget::keyClicked);
    pickAll(*f, picks);

    // Every key: pick emits keyClicked once, whether or not a knob key is selected.
    const int keyboardPicks = int(picks.filter(QRegularExpression("^key:")).size());
    QCOMPARE(keyClicks.size(), keyboardPicks);
    // With nothing selected every pick is dropped: key 1 keeps whatever it had and keys 2 to 5
    // stay empty.
    if (knobKey == 0) {
        for (int k = 1; k <= 5; ++k)
            QCOMPARE(view().knobKeyBindings(k).count(), k == 1 ? firstBefore.count() : 0);
        return;
    }
    const knobcodec::KnobBindingList &bound = view().knobKeyBindings(knobKey);
    QCOMPARE(bound.codes(), codes);
    QCOMPARE(bound.combinations(), QList<QString>(combinations));
    QCOMPARE(bound.names(), QList<QString>(names));
    if (knobKey != 1)
        QCOMPARE(view().knobKeyBindings(1), firstBefore);
    // The callout shows the bound names joined by single spaces, for example "静音 A".
    QCOMPARE(Probe::calloutBox(view())->text(), names.join(QLatin1Char(' ')));
    // The delay store mirrors the binding: its selected key, one virtual key per name and each
    // slot's text.
    QCOMPARE(delayPage()->store().selectedKnobKey(), knobKey);
    QCOMPARE(delayPage()->store().virtualKeyCount(knobKey), int(names.size()));
    for (int slot = 0; slot < names.size(); ++slot)
        QCOMPARE(delayPage()->store().virtualKeyText(knobKey, slot), names[slot]);
}

void PagePicksTest::replacingPickKeepsTheDelays()
{
    click(Probe::knobKeyLabel(view(), 2));
    pickAll(*f, {"key:a", "key:b", "key:c"});
    // Delays set on slots 0 and 2 before a media pick shrinks the list to one entry.
    delayPage()->setDelayForVirtualKey(2, 0, 500);
    delayPage()->setDelayForVirtualKey(2, 2, 900);
    pickAll(*f, {"media:音量+"});
    // The replaced slots still report their delays, so a replacing pick does not wipe them.
    QCOMPARE(delayPage()->delayForVirtualKey(2, 0), 500);
    QCOMPARE(delayPage()->delayForVirtualKey(2, 2), 900);
    QCOMPARE(delayPage()->store().virtualKeyCount(2), 1);
    QCOMPARE(Probe::knobKeyLabel(view(), 2)->text(), QStringLiteral("音量+"));
}

void PagePicksTest::pickLogLines_data()
{
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("line");
    QTest::newRow("left Control") << "key:ctrl_left" << "键盘按键被点击: e0";
    QTest::newRow("A") << "key:a" << "键盘按键被点击: 4";
    QTest::newRow("combination") << "combo:F13" << "组合键被点击: \"F13\"";
    QTest::newRow("multimedia") << "media:音量+" << "多媒体按键被点击: \"音量+\"";
    QTest::newRow("mouse") << "mouse:点赞" << "鼠标按键被点击: \"点赞\"";
    QTest::newRow("Procreate") << "procreate:撤销" << "Procreate按键被点击: \"撤销\"";
}

void PagePicksTest::pickLogLines()
{
    QFETCH(QString, pick);
    QFETCH(QString, line);
    click(Probe::knobKeyLabel(view(), 1));
    // Cleared after the label click, so only lines written by the pick itself are checked.
    f->log.clear();
    QVERIFY(pickCap(*f, pick));
    // Keyboard picks log a bare code while the other kinds log the cap's name in quotes; the whole
    // log is printed if the line is missing.
    QVERIFY2(f->log.lines().contains(line), qPrintable(f->log.lines().join('\n')));
}

void PagePicksTest::limitWarnsAndKeepsTheLists_data()
{
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<int>("keyClicks");
    // For keyboard picks, 18 accepted plus the one rejected extra gives 19 keyClicked emissions,
    // so the signal still fires for a pick the limit refuses; combination caps emit none.
    QTest::newRow("keyboard") << "key:a" << "key:b" << 19;
    QTest::newRow("combination page") << "combo:F13" << "combo:F14" << 0;
    QTest::newRow("keys, then a modifier") << "key:a" << "key:shift_left" << 19;
}

void PagePicksTest::limitWarnsAndKeepsTheLists()
{
    QFETCH(QString, fill);
    QFETCH(QString, extra);
    QFETCH(int, keyClicks);
    click(Probe::knobKeyLabel(view(), 3));
    QSignalSpy spy(&view(), &MainLayoutWidget::keyClicked);
    // closingMessageBoxes runs the picks, closes any message box they open and returns its texts,
    // so an empty result means no warning appeared.
    const QStringList silent = closingMessageBoxes([&] {
        for (int i = 0; i < 17; ++i)
            pickAll(*f, {fill});
    });
    QVERIFY(silent.isEmpty());
    QCOMPARE(view().knobKeyBindings(3).count(), 17);
    // The 18th is still taken.
    QVERIFY(closingMessageBoxes([&] { pickAll(*f, {fill}); }).isEmpty());
    const knobcodec::KnobBindingList full = view().knobKeyBindings(3);
    QCOMPARE(full.count(), 18);

    const QStringList warnings = closingMessageBoxes([&] { pickAll(*f, {extra}); });
    // Exactly one box, given as title and text joined by |, for the first pick past 18.
    QCOMPARE(warnings, QStringList{"提示|每个实体按键最多绑定18个虚拟按键"});
    // The refused pick leaves both the binding list and the delay store at 18 entries.
    QCOMPARE(view().knobKeyBindings(3), full);
    QCOMPARE(delayPage()->store().virtualKeyCount(3), 18);
    QCOMPARE(spy.size(), keyClicks);

    // A multimedia pick replaces the whole list, so the limit does not apply.
    QVERIFY(closingMessageBoxes([&] { pickAll(*f, {"media:静音"}); }).isEmpty());
    QCOMPARE(view().knobKeyBindings(3).names(), QList<QString>{"静音"});
}

void PagePicksTest::restoreAsksInACoveringOverlay()
{
    click(Probe::restoreButton(view()));
    auto *overlay = view().findChild<QWidget *>(QStringLiteral("restoreOverlay"));
    QVERIFY(overlay);
    QVERIFY(overlay->isVisible());
    // The overlay spans the full 1920 x 1080 view, so no part of the page stays clickable while it
    // is open.
    QCOMPARE(overlay->geometry(), QRect(0, 0, 1920, 1080));
    QWidget *topmost = nullptr;
    // The last widget child is the top of the stacking order, and that must be the overlay.
    for (QObject *child : view().children()) {
        if (child->isWidgetType())
            topmost = static_cast<QWidget *>(child);
    }
    QCOMPARE(topmost, overlay);
    // Delete-on-close lets the cancel and confirm tests see the overlay disappear through a
    // QPointer.
    QVERIFY(overlay->testAttribute(Qt::WA_DeleteOnClose));

    const auto geometryOf = [overlay](const char *name) {
        auto *widget = overlay->findChild<QWidget *>(QString::fromLatin1(name));
        return widget ? widget->geometry() : QRect();
    };
    // The 270 x 141 panel is centred: (1920 - 270) / 2 = 825 and (1080 - 141) / 2 = 469 after
    // truncation.
    QCOMPARE(geometryOf("restoreConfirmPanel"), QRect(825, 469, 270, 141));
    QCOMPARE(geometryOf("restoreTitleLabel"), QRect(20, 20, 230, 24));
    QCOMPARE(geometryOf("restoreDescLabel"), QRect(20, 54, 230, 24));
    QCOMPARE(geometryOf("restoreHorizontalDivider"), QRect(0, 97, 270, 1));
    QCOMPARE(geometryOf("restoreVerticalDivider"), QRect(135, 98, 1, 43));
    // The two buttons split the 270 px width into 135 each below the horizontal divider at y 97,
    // with the vertical divider on their shared edge at x 135.
    QCOMPARE(geometryOf("restoreCancelButton"), QRect(0, 98, 135, 43));
    QCOMPARE(geometryOf("restoreConfirmButton"), QRect(135, 98, 135, 43));
    QCOMPARE(overlay->findChild<QLabel *>("restoreTitleLabel")->text(), QStringLiteral("还原设置"));
    QCOMPARE(overlay->findChild<QLabel *>("restoreDescLabel")->text(), QStringLiteral("要将旋钮还原到最初设置吗？"));
    QCOMPARE(overlay->findChild<QPushButton *>("restoreCancelButton")->text(), QStringLiteral("再想想"));
    QCOMPARE(overlay->findChild<QPushButton *>("restoreConfirmButton")->text(), QStringLiteral("确定还原"));

    // The overlay takes the press meant for the restore button beneath it.
    SimKeyButton *restore = Probe::restoreButton(view());
    const QPoint onButton = restore->geometry().center();
    QCOMPARE(view().childAt(onButton), overlay);
    // Cancelling here leaves no overlay open when cleanup runs.
    click(overlay->findChild<QPushButton *>("restoreCancelButton"));
}

void PagePicksTest::restoreCancelChangesNothing()
{
    click(Probe::knobKeyLabel(view(), 2));
    pickAll(*f, {"key:a", "combo:F13"});
    const knobcodec::KnobBindingList before = view().knobKeyBindings(2);
    click(Probe::restoreButton(view()));
    // QPointer turns null once the overlay is deleted, which cannot be seen through a raw pointer.
    QPointer<QWidget> overlay = view().findChild<QWidget *>(QStringLiteral("restoreOverlay"));
    QVERIFY(overlay);
    click(overlay->findChild<QPushButton *>("restoreCancelButton"));
    // QTRY_VERIFY keeps processing events until the overlay is gone, since the deletion does not
    // happen inside the click.
    QTRY_VERIFY(overlay.isNull());
    QCOMPARE(view().knobKeyBindings(2), before);
    QCOMPARE(Probe::currentKnobKey(view()), 2);
    // The F13 cap stays selected, so cancelling also leaves the page selection as it was.
    QVERIFY(f->cap<CombinationWidget>(QStringLiteral("F13"))->isSelected());
    for (int k : {1, 3, 4, 5})
        QVERIFY(view().knobKeyBindings(k).isEmpty());
}

void PagePicksTest::restoreConfirmGivesTheDefaults()
{
    click(Probe::knobKeyLabel(view(), 2));
    pickAll(*f, {"key:a", "combo:F13"});
    delayPage()->setDelayForVirtualKey(2, 0, 800);
    click(Probe::restoreButton(view()));
    QPointer<QWidget> overlay = view().findChild<QWidget *>(QStringLiteral("restoreOverlay"));
    QVERIFY(overlay);
    click(overlay->findChild<QPushButton *>("restoreConfirmButton"));
    QTRY_VERIFY(overlay.isNull());

    // The default for key k is defaults[k - 1], bound as both its single name and its single
    // combination.
    const QStringList defaults{"音量-", "音量+", "屏幕亮度-", "屏幕亮度+", "静音"};
    for (int k = 1; k <= 5; ++k) {
        QCOMPARE(view().knobKeyBindings(k).names(), QList<QString>{defaults[k - 1]});
        QCOMPARE(view().knobKeyBindings(k).combinations(), QList<QString>{defaults[k - 1]});
        QCOMPARE(Probe::knobKeyLabel(view(), k)->text(), defaults[k - 1]);
        // No label keeps the green border used for a selected key after the restore.
        QVERIFY(!Probe::knobKeyLabel(view(), k)->styleSheet().contains(QStringLiteral("solid #BEF449")));
        QVERIFY(Probe::cleanIcon(view(), k)->isHidden());
        QCOMPARE(delayPage()->store().virtualKeyCount(k), 1);
    }
    // The 800 ms delay set on key 2 slot 0 is back to 0, so the restore also resets the delay
    // store.
    QCOMPARE(delayPage()->delayForVirtualKey(2, 0), 0);
    // The selection is cleared to 0, which also hides the callout, stops any dial animation and
    // unselects every cap and the restore button.
    QCOMPARE(Probe::currentKnobKey(view()), 0);
    QVERIFY(Probe::calloutLayer(view())->isHidden());
    QVERIFY(!Probe::dialAnimation(view()));
    QVERIFY(!f->cap<CombinationWidget>(QStringLiteral("F13"))->isSelected());
    QVERIFY(!f->cap<KeyboardWidget>(QStringLiteral("a"))->isSelected());
    QVERIFY(!Probe::restoreButton(view())->isSelected());
}

QTEST_MAIN(PagePicksTest)
#include "tst_page_picks.moc"
