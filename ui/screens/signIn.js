.pragma library

// The sign-in steps' states: before the browser has the page, the first step is the one
// to do; while waiting for the browser, it is done and the second one turns.
function stepState(step, waitingForBrowser) {
    if (step === 1)
        return waitingForBrowser ? "done" : "active"
    if (step === 2)
        return waitingForBrowser ? "waiting" : "todo"
    return "todo"
}
