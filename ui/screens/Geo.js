.pragma library
.import "node.js" as Node

// Where the daemon's server stands, by the host part of its "host:port" endpoint. The
// daemon reports only the address, so the interface names the place.

const nodes = {}
nodes[Node.host] = {
    cc: "NL",
    city: { ru: "Амстердам", en: "Amsterdam" },
    country: { ru: "Нидерланды", en: "Netherlands" },
}

// The part before the last colon, unless that colon is the first character.
function host(endpoint) {
    if (!endpoint)
        return ""
    const text = String(endpoint)
    const colon = text.lastIndexOf(":")
    return colon > 0 ? text.substring(0, colon) : text
}

function node(endpoint) {
    const key = host(endpoint)
    return Object.prototype.hasOwnProperty.call(nodes, key) ? nodes[key] : null
}

function city(endpoint, lang) {
    const found = node(endpoint)
    if (!found)
        return host(endpoint)
    return lang === "ru" ? found.city.ru : found.city.en
}

function country(endpoint, lang) {
    const found = node(endpoint)
    if (!found)
        return ""
    return lang === "ru" ? found.country.ru : found.country.en
}

function cc(endpoint) {
    const found = node(endpoint)
    return found ? found.cc : "•"
}
