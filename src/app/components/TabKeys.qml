import QtQuick

// Tab and Shift+Tab taken over for the whole window while `enabled`, to
// keep the keyboard in a dialog or popup: each press comes as
// `moved(forward)` and the focus moves only where the handler puts it.
// Only one TabKeys of a window may be enabled at a time.
Item {
    id: keys
    signal moved(bool forward)

    Shortcut {
        sequences: ["Tab"]
        enabled: keys.enabled
        onActivated: keys.moved(true)
    }
    // X reports Shift+Tab as Backtab with Shift held, which Qt matches as
    // "Shift+Tab" and as "Backtab" both: a shortcut listing two of those
    // would be ambiguous and act on neither. Whatever key reaches this one,
    // ambiguous or not, it goes back.
    Shortcut {
        sequences: ["Backtab", "Shift+Backtab"]
        enabled: keys.enabled
        onActivated: keys.moved(false)
        onActivatedAmbiguously: keys.moved(false)
    }
}
