/*
 * Static accessors, grouped by test area, reach the view's private members and methods so tests
 * can read and drive them without searching the widget tree. Every accessor takes the view by
 * reference and returns or calls the member as it stands at that moment; nothing here checks a
 * pointer for null. Tabs, Feedback, Knob and Popup derive from Tree, so a test that aliases one
 * section, as the knob fixtures alias Knob as Probe, still reaches the shared widgets through it.
 * A few accessors write fields directly: Geometry::setCurrentTab, Tabs::setDebugTabVisible,
 * Feedback::updateStatusIcon and Feedback::setDialAnimation.
 */
#pragma once

// Read access to the main view's widgets and state for the main view tests.
// MainLayoutWidget names this struct its friend; it adds no behaviour. Each
// section builds on Tree, so a widget is looked up in one place only.

#include "ui/main/main_layout_widget.h"

struct MainViewProbe
{
    // Widgets and state the other sections share
    struct Tree
    {
        static QLabel *background(MainLayoutWidget &view) { return view.m_backgroundLabel; }
        static DraggableLabel *status(MainLayoutWidget &view) { return view.m_statusLabel; }
        static QLabel *statusDot(MainLayoutWidget &view) { return view.m_statusDot; }
        static QLabel *statusTitle(MainLayoutWidget &view) { return view.m_statusTitleLabel; }
        static QLabel *statusHint(MainLayoutWidget &view) { return view.m_statusHintLabel; }
        static QPushButton *bluetoothButton(MainLayoutWidget &view) { return view.m_bluetoothButton; }
        static QWidget *scanPopup(MainLayoutWidget &view) { return view.m_bluetoothScanPopup; }
        static QProcess *helperProcess(MainLayoutWidget &view) { return view.m_bluetoothHelperProcess; }
        static QProcess *writeSession(MainLayoutWidget &view) { return view.m_bluetoothWriteSession; }
        static DraggableLabel *logo(MainLayoutWidget &view) { return view.m_logoLabel; }
        static DraggableLabel *knob(MainLayoutWidget &view) { return view.m_knobLabel; }
        static KnobDialWidget *dial(MainLayoutWidget &view) { return view.m_knobDial; }
        // Knob keys count from 1, so knob key 1 reads element 0. Nothing here checks the range, so
        // the caller must pass a key the array holds.
        static QLabel *knobKeyLabel(MainLayoutWidget &view, int knobKey) { return view.m_knobKeyLabels[knobKey - 1]; }
        // Uses the same 1-based knob key as knobKeyLabel.
        static QLabel *cleanIcon(MainLayoutWidget &view, int knobKey) { return view.m_cleanIcons[knobKey - 1]; }
        static QWidget *calloutLayer(MainLayoutWidget &view) { return view.m_knobKeyCalloutLayer; }
        static QList<QLabel *> calloutParts(MainLayoutWidget &view)
        {
            // Always four entries, in this order: ring, dot, line, text box. An entry is whatever
            // the member holds, null included.
            return {view.m_calloutRing, view.m_calloutDot, view.m_calloutLine, view.m_calloutTextBox};
        }
        static SimKeyButton *restoreButton(MainLayoutWidget &view) { return view.m_restoreButton; }
        static QPushButton *saveButton(MainLayoutWidget &view) { return view.m_saveButton; }
        static DraggableLabel *tabBar(MainLayoutWidget &view) { return view.m_tabBar; }
        // Tab indices count from 0, unlike the knob-key arrays; the gesture tests use 7 for the
        // debug tab.
        static QLabel *tab(MainLayoutWidget &view, int index) { return view.m_tabLabels[index]; }
        static DraggableLabel *systemSwitch(MainLayoutWidget &view) { return view.m_systemSwitch; }
        static DraggableStackedWidget *stack(MainLayoutWidget &view) { return view.m_contentStack; }
        static KeyboardWidget *keyboardPage(MainLayoutWidget &view) { return view.m_keyboardWidget; }
        static CombinationWidget *combinationPage(MainLayoutWidget &view) { return view.m_combinationWidget; }
        static MultimediaWidget *multimediaPage(MainLayoutWidget &view) { return view.m_multimediaWidget; }
        static MouseWidget *mousePage(MainLayoutWidget &view) { return view.m_mouseWidget; }
        static DelayWidget *delayPage(MainLayoutWidget &view) { return view.m_delayWidget; }
        static LightWidget *lightPage(MainLayoutWidget &view) { return view.m_lightWidget; }
        static ProcreateWidget *procreatePage(MainLayoutWidget &view) { return view.m_procreateWidget; }
        static DebugWidget *debugPage(MainLayoutWidget &view) { return view.m_debugWidget; }
        static QLabel *toast(MainLayoutWidget &view) { return view.m_toastContainer; }
        static ToastIconLabel *toastIcon(MainLayoutWidget &view) { return view.m_toastIcon; }
        static QLabel *toastTitle(MainLayoutWidget &view) { return view.m_toastTitle; }
        static QLabel *toastMessage(MainLayoutWidget &view) { return view.m_toastMessage; }
        static QTimer *toastTimer(MainLayoutWidget &view) { return view.m_toastTimer; }
        // True gives the Mac option label, false the Windows one.
        static QLabel *systemOption(MainLayoutWidget &view, bool mac) { return mac ? view.m_macOption : view.m_windowsOption; }
        static QSequentialAnimationGroup *dialAnimation(MainLayoutWidget &view) { return view.m_knobDialAnimation; }
        static QParallelAnimationGroup *pageSlide(MainLayoutWidget &view) { return view.m_pageSlideAnimation; }
        // Reads the field as it stands, which Geometry::setCurrentTab may have overwritten.
        static int currentTab(MainLayoutWidget &view) { return view.m_currentTabIndex; }
        static bool isMacLayout(MainLayoutWidget &view) { return view.m_isMacLayout; }
        // The gesture tests press the tab bar at the centre of this rectangle to reach a tab
        // without touching its label.
        static QRect tabRect(MainLayoutWidget &view, int index) { return view.tabRectForIndex(index); }
    };

    // Geometry
    struct Geometry
    {
        // Lays the status widgets out within any box the test passes, not only the view's current
        // size.
        static void layoutStatusWidgets(MainLayoutWidget &view, const QSize &box) { view.layoutStatusWidgets(box); }
        // Only assigns the index. It calls none of the view's tab methods, so the highlight and
        // the page stack keep what they showed.
        static void setCurrentTab(MainLayoutWidget &view, int index) { view.m_currentTabIndex = index; }
    };

    // Tab bar, page stack and keyboard layout switch
    struct Tabs : Tree
    {
        static QLabel *highlight(MainLayoutWidget &view) { return view.m_tabHighlight; }
        static QPropertyAnimation *highlightAnimation(MainLayoutWidget &view) { return view.m_tabHighlightAnimation; }
        // Only assigns the flag and runs no layout itself. The unlock gesture's toast and log line
        // do not come from this call.
        static void setDebugTabVisible(MainLayoutWidget &view, bool visible) { view.m_debugTabVisible = visible; }
        static QLabel *systemHighlight(MainLayoutWidget &view) { return view.m_systemHighlight; }
        static QPropertyAnimation *systemHighlightAnimation(MainLayoutWidget &view)
        {
            return view.m_systemHighlightAnimation;
        }
        static QSequentialAnimationGroup *keyboardSwap(MainLayoutWidget &view) { return view.m_keyboardSwapAnimation; }

        // Passes the caller's buffer straight through. The caller owns it and must size it for
        // every width computeTabWidths writes, and gets back whatever that method returns.
        static int computeTabWidths(MainLayoutWidget &view, int *widths) { return view.computeTabWidths(widths); }
        static void layoutTabs(MainLayoutWidget &view) { view.layoutTabWidgets(); }
        static void updateTabIcons(MainLayoutWidget &view) { view.updateTabIcons(); }
        static void switchToTab(MainLayoutWidget &view, int index) { view.switchToTab(index); }
        static QRect systemRect(MainLayoutWidget &view, int index) { return view.systemRectForIndex(index); }
        // True switches to the Mac layout and false to the Windows one, through the view's own
        // switch.
        static void switchKeyboardSystem(MainLayoutWidget &view, bool mac) { view.switchKeyboardSystem(mac); }
        static void clearAllTabSelections(MainLayoutWidget &view) { view.clearAllTabSelections(); }
    };

    // Feedback and connection look
    struct Feedback : Tree
    {
        static void showToast(MainLayoutWidget &view, bool ok, const QString &title, const QString &text)
        {
            view.showToast(ok, title, text);
        }
        // The link sets the flag before it changes the look; so do the tests.
        static void updateStatusIcon(MainLayoutWidget &view, bool connected)
        {
            view.m_deviceConnected = connected;
            view.updateStatusIcon(connected);
        }
        static void applyConnectionVisualState(MainLayoutWidget &view, bool connected)
        {
            view.applyConnectionVisualState(connected);
        }
        static void setDialAnimation(MainLayoutWidget &view, QSequentialAnimationGroup *group)
        {
            // Only replaces the pointer: the group held before is neither stopped nor deleted
            // here. The caller must keep `group` alive for as long as the view can reach it.
            view.m_knobDialAnimation = group;
        }
    };

    // Knob-key selection, display, page picks and gestures
    struct Knob : Tree
    {
        static QLabel *calloutBox(MainLayoutWidget &view) { return view.m_calloutTextBox; }
        static int currentKnobKey(MainLayoutWidget &view) { return view.m_currentKnobKey; }
        static bool debugTabVisible(MainLayoutWidget &view) { return view.m_debugTabVisible; }
        // Stays true until the logo has been pressed kLogoPresses times while disconnected; that
        // many more presses set it back.
        static bool usesPrimaryUsbIdentity(MainLayoutWidget &view) { return view.m_usePrimaryVidPid; }
        static bool isConnected(MainLayoutWidget &view) { return view.m_deviceConnected; }
        // These constants mirror the view's own, so tests count clicks and presses by the numbers
        // the view uses.
        static constexpr uint16_t kUnlockKey = MainLayoutWidget::kDebugUnlockKeyCode;
        static constexpr int kUnlockClicks = MainLayoutWidget::kDebugUnlockClicks;
        static constexpr int kLogoPresses = MainLayoutWidget::kUsbIdentitySwitchPresses;
    };

    // Bluetooth scan popup
    struct Popup : Tree
    {
        // What the status area's "蓝牙连接" button would do.
        static void open(MainLayoutWidget &view) { view.onBluetoothButtonClicked(); }
        // Returns the same member as Tree::scanPopup.
        static QWidget *popup(MainLayoutWidget &view) { return view.m_bluetoothScanPopup; }
        static QWidget *pane(MainLayoutWidget &view) { return view.m_bluetoothScanPane; }
        static BluetoothRadarWidget *radar(MainLayoutWidget &view) { return view.m_bluetoothRadar; }
        static QLabel *status(MainLayoutWidget &view) { return view.m_scanStatusLabel; }
        static QLabel *tip1(MainLayoutWidget &view) { return view.m_scanTipLabel1; }
        static QLabel *tip2(MainLayoutWidget &view) { return view.m_scanTipLabel2; }
        static QPushButton *lowerButton(MainLayoutWidget &view) { return view.m_cancelScanButton; }
        static QPushButton *closeButton(MainLayoutWidget &view) { return view.m_closeScanPopupButton; }
        static QPushButton *confirmButton(MainLayoutWidget &view) { return view.m_confirmDeviceButton; }
        static QLabel *listTitle(MainLayoutWidget &view) { return view.m_deviceListTitle; }
        static QListWidget *list(MainLayoutWidget &view) { return view.m_bluetoothDeviceList; }
        static QLabel *hint(MainLayoutWidget &view) { return view.m_deviceListHint; }
        static bool scanFinished(MainLayoutWidget &view) { return view.m_bluetoothScanFinished; }
        static bool connecting(MainLayoutWidget &view) { return view.m_bluetoothConnecting; }
        static QString address(MainLayoutWidget &view) { return view.m_bluetoothAddress; }
        static bool bluetoothTransport(MainLayoutWidget &view) { return view.m_bluetoothTransport; }
        // Calls the slot directly with the given item. No click event reaches the list, so the
        // list's own mouse handling is bypassed.
        static void itemClicked(MainLayoutWidget &view, QListWidgetItem *item) { view.onBluetoothDeviceItemClicked(item); }
        static void connectAutomatically(MainLayoutWidget &view, bool reopenPopupOnFailure)
        {
            view.startDirectBluetoothConnect(reopenPopupOnFailure);
        }
        static void layout(MainLayoutWidget &view) { view.layoutBluetoothScanPopup(); }
        // Whether the main view swallows `event` on its way to `watched`.
        static bool filterPress(MainLayoutWidget &view, QObject *watched, QEvent *event)
        {
            // Calls eventFilter directly, outside Qt's event dispatch. The caller keeps ownership
            // of `event`.
            return view.eventFilter(watched, event);
        }
    };
};
