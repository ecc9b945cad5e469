.pragma library

// Rule search and the rule dialog's geometry.

// Rules, in stored order, whose value holds the trimmed query in any letter case.
function filterRules(rules, query) {
    const list = rules || []
    const needle = String(query === undefined || query === null ? "" : query).trim().toLowerCase()
    if (needle === "")
        return list
    return list.filter(rule => String(rule && rule.value !== undefined ? rule.value : "")
                                   .toLowerCase().indexOf(needle) >= 0)
}

function cardHeight(ruleType, layerHeight) {
    return Math.max(0, Math.min(ruleType === "domain" ? 310 : 548, layerHeight - 32))
}

// The rest of the card's content takes 372 px; the list alone absorbs the height.
function appListHeight(cardHeight) {
    return Math.max(76, cardHeight - 372)
}

function chosenExecutable(app) {
    return app && app.exe !== undefined && app.exe !== null ? String(app.exe).trim() : ""
}

function isChosen(app, fieldText) {
    const exe = chosenExecutable(app)
    return exe !== "" && exe.toLowerCase() === String(fieldText).trim().toLowerCase()
}
