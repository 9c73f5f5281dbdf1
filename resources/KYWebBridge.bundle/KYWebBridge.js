// The page's side of the app bridge, run in every main-frame document before
// the page's own scripts.
//
// window.KYLUMBridge.callHandler(name, data, callback) sends a message to
// the app; callback runs at most once, with the app's answer (or with
// nothing). window.KYLUMBridge.registerHandler(name, handler) receives the
// app's calls, handler(data).
//
// Every message carries this document's tag, a random value the app reads
// back from the main frame before it acts on a message and again before it
// answers: frames of other sites cannot read it, and a later document has
// another, so answers reach only the document that asked.
(function () {
    'use strict';
    if (window.KYLUMBridge || typeof QWebChannel !== 'function') {
        return;
    }
    var Channel = QWebChannel;
    var bytes = new Uint8Array(16);
    window.crypto.getRandomValues(bytes);
    var tag = Array.prototype.map.call(bytes, function (b) { return (b + 256).toString(16).slice(1); }).join('');
    Object.defineProperty(window, '__KYLUMBridgeDocument', { value: tag, writable: false, configurable: false });

    var endpoint = null;
    var waiting = [];
    var callbacks = new Map();
    var handlers = new Map();
    var nextId = 1;

    var connecting = false;
    // The channel's transport may come after this script has run.
    function connect() {
        if (connecting || !window.qt || !window.qt.webChannelTransport) {
            return;
        }
        connecting = true;
        new Channel(window.qt.webChannelTransport, function (channel) {
            endpoint = channel.objects.kylumBridge;
            endpoint.deliver.connect(receive);
            waiting.splice(0).forEach(function (text) { endpoint.post(text); });
        });
    }

    function send(message) {
        var text = JSON.stringify(message);
        connect();
        if (endpoint) {
            endpoint.post(text);
        } else {
            waiting.push(text);
        }
    }

    function receive(text) {
        var message;
        try {
            message = JSON.parse(text);
        } catch (e) {
            return;
        }
        if (!message || typeof message !== 'object' || message.document !== tag) {
            return;
        }
        if (typeof message.responseId === 'string') {
            var callback = callbacks.get(message.responseId);
            callbacks.delete(message.responseId);
            if (callback) {
                callback(message.responseData);
            }
            return;
        }
        if (typeof message.handlerName === 'string') {
            var handler = handlers.get(message.handlerName);
            if (handler) {
                handler(message.data);
            }
        }
    }

    connect();
    document.addEventListener('DOMContentLoaded', connect);

    Object.defineProperty(window, 'KYLUMBridge', {
        value: Object.freeze({
            callHandler: function (name, data, callback) {
                var message = { document: tag, handlerName: String(name) };
                if (data !== undefined) {
                    message.data = data;
                }
                if (typeof callback === 'function') {
                    message.callbackId = 'cb' + nextId++;
                    callbacks.set(message.callbackId, callback);
                }
                send(message);
            },
            registerHandler: function (name, handler) {
                if (typeof handler === 'function') {
                    handlers.set(String(name), handler);
                }
            }
        }),
        writable: false,
        configurable: false
    });
})();
