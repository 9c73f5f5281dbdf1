// The page item. Script results come back through a signal, since the
// engine hands them only to a script function; a page that opens a window
// keeps it in this page.
import QtWebEngine

WebEngineView {
    id: view
    signal scriptFinished(int ticket, var result)
    function runScript(source, ticket) {
        runJavaScript(source, function(result) { view.scriptFinished(ticket, result) })
    }
    onNewWindowRequested: (request) => { view.url = request.requestedUrl }
}
