#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/ (standard library only).

The seeds are real-looking answers and records: the shapes the development back-office server, the
demo backend and the terminal simulators send, and records as the till stores them. Targets that read
their input through FuzzedDataProvider get it in that layout: strings are taken from the front (a
backslash followed by another character ends one, two backslashes stand for one), numbers and
choices from the back, last byte first.
"""

import json
import pathlib
import shutil

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


def js(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode()


def fdp_string(data: bytes) -> bytes:
    """A string as ConsumeRandomLengthString reads it, ended explicitly."""
    return data.replace(b"\\", b"\\\\") + b"\\\n"


def scripted(replies, head=b"", choices=()):
    """An input of the scripted network: `head` first, each reply's body at the front and its status,
    error and header choices at the back, in the order the replies are asked for."""
    front = bytearray(head)
    back = list(choices)  # consumed first
    for status_index, body in replies:
        back += [status_index, 0, 0]  # status, no network error, no extra headers
        front += fdp_string(body)
    return bytes(front) + bytes(reversed(back))


OK, CREATED, UNAUTHORIZED, FORBIDDEN, NOT_FOUND, SERVER_ERROR = 0, 3, 8, 9, 10, 13

POS = {"_id": "pos-1", "name": "Дүкен №1", "address": "Туркестан, Тәуке хан 12"}
PERMISSIONS = {"posDeleteLine": True, "posChangePrice": True, "posChangeTier": False, "posGiveDebt": True,
               "posMinimize": False, "posCashDrawer": True, "posRefund": True}
TIERS = [{"code": "retail", "name": "Розница", "isDefault": True}, {"code": "wholesale", "name": "Опт"},
         {"code": "dealer", "name": "Дилер"}]
ITEMS = [
    {"_id": "622a44d2ea5e3719c580814d", "name": "Део-спрей Nivea Спорт 150мл", "barcodes": ["4608975557572"],
     "unit": "шт", "sellPrice": [{"tierCode": "retail", "value": 1640}, {"tierCode": "wholesale", "value": 1525}],
     "packQuantity": 12, "boxQuantity": 48},
    {"_id": "622a44d3ea5e3719c580814e", "name": "ВАТНЫЕ ДИСКИ EMMA 300шт", "barcodes": [" 4122150753776 ", "122150753776"],
     "unit": "шт", "sellPrice": [{"tierCode": "retail", "value": 660}]},
    {"_id": "w-1", "name": "Сыр Российский", "barcodes": [], "unit": "кг", "weightPlu": 123,
     "sellPrice": [{"tierCode": "retail", "value": 3890.5}]},
    {"_id": "w-2", "name": "Қазы", "unit": "кг", "weightPlu": 7, "sellPrice": []},
]
CATALOG = {"items": ITEMS, "priceTiers": TIERS, "at": "2026-12-16T09:00:00.000Z",
           "quickSections": [{"_id": "q1", "name": "Весовые", "itemIds": ["w-1", "w-2", "missing"]}]}
CARDS = [
    {"_id": "card-1", "code": "0400019000006", "kind": "discount", "percent": 10, "balance": 0, "holder": "Айгерим"},
    {"_id": "card-2", "code": "0400019000037", "kind": "cashback", "percent": 5, "validDays": 365, "balance": 1250,
     "holder": "Ерлан"},
    {"_id": 3, "code": "0400019000068", "kind": "employee", "balance": 0, "holder": "Кассир", "userId": "c2",
     "activatedAt": "2026-12-01T10:00:00.000Z", "expiresAt": None},
]
CLIENTS = [{"_id": "c1", "name": "ИП Сейтқали Нұрлан", "phone": "+7 701 000 00 01", "debt": 45000},
           {"_id": "c2", "name": "Магазин «Береке»", "debt": 0, "defaultPriceTierCode": "wholesale"}]
CASHIER = {"id": "c1", "name": "Айгерим", "isOwner": False, "pointOfSale": POS, "permissions": PERMISSIONS}
BOOTSTRAP = {"device": {"_id": "d1", "name": "Касса 1"},
             "shop": {"_id": "s1", "name": "Kelbora Дүкен", "address": "Туркестан", "priceTiers": TIERS},
             "pointOfSale": POS,
             "settings": {"receiptHeader": "БИН 123456789012\nТуркестан", "receiptFooter": "Рақмет!",
                          "scalePrefixes": "20-25, 28"}}

TERMINAL_RESULT = {"provider": "kaspi", "terminalName": "Kaspi 1", "terminalId": "30512345", "method": "card",
                   "txId": "612345678901", "cardMask": "4400 43** **** 1234", "slip": "Kelbora\nRRN: 612345678901"}
LINES = [
    {"key": "l1", "itemId": "622a44d2ea5e3719c580814d", "name": "Део-спрей Nivea Спорт 150мл", "unit": "шт",
     "price": 1640, "qty": 2},
    {"key": "l2", "itemId": "w-1", "name": "Сыр Российский", "unit": "кг", "price": 3890.5, "qty": 0.455},
    {"key": "l3", "name": "Товар", "unit": "шт", "price": 500, "qty": 1, "priceManual": True},
]
RECEIPT = {"uuid": "8f7c2f5e-1d2b-4a3c-9e4f-0a1b2c3d4e5f", "receiptNo": 41, "createdAt": "2026-12-16T10:15:00.000+05:00",
           "cashierId": "c1", "cashierName": "Айгерим", "priceTierCode": "retail", "lines": LINES,
           "payments": [{"method": "cash", "amount": 3000, "tendered": 5000},
                        {"method": "card", "amount": 2050.04, "terminal": TERMINAL_RESULT},
                        {"method": "bonus", "amount": 50}],
           "total": 5100.04, "change": 2000, "status": "pending",
           "card": {"id": "card-2", "code": "0400019000037", "kind": "cashback", "percent": 5, "holder": "Ерлан"},
           "bonusAccrued": 255, "customer": {"_id": "c1", "name": "ИП Сейтқали Нұрлан"},
           "seller": {"_id": "u7", "name": "Ерлан"}}
DEBT_RECEIPT = dict(RECEIPT, uuid="r-2", receiptNo=42, status="synced", serverId="64f0c0ffee",
                    payments=[{"method": "debt", "amount": 5100.04}], discount=268.42)
REFUND = {"uuid": "f-1", "refundNo": 3, "createdAt": "2026-12-16T11:00:00.000+05:00", "receiptUuid": RECEIPT["uuid"],
          "receiptNo": 41, "cashierId": "c1", "cashierName": "Айгерим", "approvedById": "a1",
          "approvedByName": "Администратор",
          "lines": [{"position": 0, "key": "l1", "itemId": "622a44d2ea5e3719c580814d", "name": "Део-спрей", "unit": "шт",
                     "price": 1640, "qty": 1}],
          "method": "cash", "total": 1640, "status": "pending"}
CARD_REFUND = dict(REFUND, uuid="f-2", refundNo=4, method="card", status="error", error="Возврат запрещён",
                   terminal=dict(TERMINAL_RESULT, txId="612345678902"))
MOVES = [{"uuid": "m-1", "kind": "set", "amount": 20000, "userId": "a1", "userName": "Администратор",
          "at": "2026-12-16T08:00:00.000+05:00", "status": "synced"},
         {"uuid": "m-2", "kind": "out", "amount": 5000, "userId": "a1", "at": "2026-12-16T12:00:00.000+05:00",
          "status": "error", "error": "Нет смены"}]
HELD = {"id": "h-1", "createdAt": "2026-12-16T10:00:00.000+05:00", "cashierName": "Айгерим",
        "priceTierCode": "wholesale", "lines": LINES}
ATTEMPT = {"id": "a-1", "kind": "purchase", "terminalRecordId": "t1", "terminalName": "Kaspi 1", "provider": "kaspi",
           "amount": 2050, "saleUuid": "s-1", "processId": "p-42", "startedAt": "2026-12-16T10:14:00.000+05:00",
           "cashierName": "Айгерим",
           "sale": dict(RECEIPT, receiptNo=0, payments=[{"method": "cash", "amount": 3050.04},
                                                         {"method": "card", "amount": 2050}]),
           "result": TERMINAL_RESULT}
TERMINAL = {"id": "t1", "provider": "kaspi", "name": "Kaspi 1", "host": "192.168.1.50", "port": 8080, "secure": True,
            "tokenExp": "2026-12-17T10:00:00", "bankId": "30512345"}
SETTINGS = {"lang": "ru", "theme": "dark", "touch": True, "paperWidth": 58, "autoPrint": False,
            "printer": {"kind": "network", "host": "127.0.0.1", "port": 9100},
            "vfd": {"enabled": True, "port": "/dev/ttyUSB0", "baud": 9600, "protocol": "epson", "charset": "cp866",
                    "width": 20, "upper": False, "kind": "pole"},
            "serverUrl": "https://shop.example/api", "futureSetting": [1, 2]}
PORT = {"name": "ttyUSB0", "path": "/dev/ttyUSB0", "kind": "usb", "product": "USB-Serial", "vid": "067b",
        "pid": "2303"}


def kaspi_envelope(data, code=0):
    return js({"statusCode": code, "data": data})


def write(target, name, data: bytes):
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def server():
    # The call is the first choice (from the back); then each reply.
    calls = {"bootstrap": (0, [(OK, js(BOOTSTRAP))]),
             "cashiers": (1, [(OK, js({"cashiers": [{"id": "c1", "name": "Айгерим"}, {"id": 2, "name": "Ерлан"}]}))]),
             "login": (2, [(OK, js({"cashier": CASHIER}))]),
             "login-refused": (2, [(UNAUTHORIZED, js({"message": "Неверный PIN"}))]),
             "cashier": (3, [(OK, js({"cashier": dict(CASHIER, isOwner=True)}))]),
             "cashier-gone": (3, [(NOT_FOUND, js({"error": "Cashier not found"}))]),
             "catalog": (4, [(OK, js(CATALOG))]),
             "clients": (5, [(OK, js({"clients": CLIENTS}))]),
             "cards": (6, [(OK, js({"cards": CARDS}))]),
             "owner-login": (7, [(OK, js({"token": "owner-session"}))]),
             "register": (8, [(CREATED, js({"deviceToken": "dev-123"}))]),
             "outbox": (9, [(OK, js({"order": {"_id": "64f0c0ffee", "receiptNo": 1}})), (OK, b""), (OK, b"{}"),
                            (OK, js({"ok": True}))]),
             "outbox-refused": (9, [(OK, b"<html>portal</html>"), (SERVER_ERROR, b"Bad Gateway"),
                                    (FORBIDDEN, js({"message": "Device revoked"}))])}
    for name, (call, replies) in calls.items():
        write("fuzz_server_answer", name, scripted(replies, choices=[call]))


def terminals():
    # Head (12 bytes, read from its back): provider kaspi?, secure?, refresh token?, token expiry?,
    # whole amount? + amount (3 bytes), QR?, operation.
    def head(kaspi, op, secure=0):
        choices = [kaspi, secure, 1, 0, 1, 0xe8, 0x03, 0x00, 0, op]
        return bytes(reversed(choices)).rjust(12, b"\0")

    status = lambda s, **more: kaspi_envelope(dict({"status": s}, **more))
    cheque = {"storeName": "Kelbora", "address": "Туркестан", "status": "Одобрено", "amount": "1 000 ₸",
              "cardMask": "4400 43** **** 1234", "rrn": "612345678901", "orderNumber": "1234567",
              "date": "16.12.2026 10:15", "terminalId": 30512345, "method": "card"}
    write("fuzz_terminal_answer", "kaspi-purchase", scripted(
        [(OK, kaspi_envelope({"processId": "p-1"})), (OK, status("wait")), (OK, status("unknown")),
         (OK, status("unknown")), (OK, status("success", chequeInfo=cheque, transactionId=700001))], head(1, 0)))
    write("fuzz_terminal_answer", "kaspi-qr-refund", scripted(
        [(OK, kaspi_envelope({"processId": "p-2"})),
         (OK, status("success", chequeInfo=dict(cheque, method="qr")))], head(1, 1)))
    write("fuzz_terminal_answer", "kaspi-declined", scripted(
        [(OK, kaspi_envelope({"processId": "p-3"})), (OK, status("fail", message="Недостаточно средств"))],
        head(1, 0)))
    write("fuzz_terminal_answer", "kaspi-blocked", scripted([(OK, kaspi_envelope({}, 106))], head(1, 0)))
    write("fuzz_terminal_answer", "kaspi-error-text", scripted(
        [(OK, js({"statusCode": "-14", "errorText": "Терминал занят"}))], head(1, 2)))
    write("fuzz_terminal_answer", "kaspi-recheck", scripted(
        [(OK, status("unknown")), (OK, status("success", chequeInfo=cheque))], head(1, 3)))
    tokens = {"accessToken": "acc-1", "refreshToken": "ref-1", "expirationDate": "2026-12-17 10:00:00"}
    write("fuzz_terminal_answer", "kaspi-register", scripted([(OK, kaspi_envelope(tokens))], head(1, 4)))
    write("fuzz_terminal_answer", "kaspi-refresh", scripted(
        [(OK, kaspi_envelope(dict(tokens, expirationDate="2026-12-17T10:00:00+05:00")))], head(1, 5, secure=1)))
    write("fuzz_terminal_answer", "kaspi-auth", scripted([(UNAUTHORIZED, b"")], head(1, 0, secure=1)))
    halyk = {"result": 0, "msg": "Одобрено", "terminalId": "HB001234", "channel": "1", "tagRRN": "612345678903",
             "cardNo": "5169 49** **** 4321", "receiptInfo": "HALYK BANK\nОДОБРЕНО\nRRN 612345678903"}
    write("fuzz_terminal_answer", "halyk-purchase", scripted([(OK, js({"data": halyk}))], head(0, 0)))
    write("fuzz_terminal_answer", "halyk-qr", scripted([(OK, js({"data": dict(halyk, channel=7)}))], head(0, 0)))
    write("fuzz_terminal_answer", "halyk-refund", scripted([(OK, js({"data": dict(halyk, terminalId="")}))],
                                                           head(0, 1)))
    write("fuzz_terminal_answer", "halyk-busy", scripted([(OK, js({"data": {"result": "1008", "msg": "Busy"}}))],
                                                         head(0, 0)))
    write("fuzz_terminal_answer", "halyk-bad-request", scripted([(OK, b"BAD REQUEST: amount")], head(0, 0)))
    write("fuzz_terminal_answer", "halyk-echo", scripted([(OK, js({"data": {"result": 0, "terminalId": 1234}}))],
                                                         head(0, 2)))


def records():
    # The first byte picks the record (its value modulo 9), the rest is the stored text.
    kinds = {"receipt": (0, RECEIPT), "receipt-debt": (0, DEBT_RECEIPT),
             "refunds": (1, {"receipt": RECEIPT, "refunds": [REFUND, CARD_REFUND, "not a record"]}),
             "drawer": (2, {"moves": MOVES, "refunds": [REFUND], "typed": "12 500,50"}),
             "attempt": (3, ATTEMPT),
             "attempt-refund": (3, dict(ATTEMPT, kind="refund", receiptNo=41, payment=TERMINAL_RESULT,
                                        sale={"receipt": RECEIPT, "lines": REFUND["lines"], "method": "card",
                                              "total": 1640, "approver": {"id": "a1", "name": "Администратор"}})),
             "terminal": (4, dict(TERMINAL, **{k: v for k, v in TERMINAL_RESULT.items() if k != "provider"})),
             "settings": (5, SETTINGS), "port": (5, PORT),
             "settings-huge-numbers": (5, dict(SETTINGS, vfd=dict(SETTINGS["vfd"], baud=96042900000000, width=1e20),
                                               fontScale=1e300, receiptNo=-4294967296)),
             "cart-line": (6, dict(LINES[0], priceManual=True)), "card": (6, CARDS[1]), "client": (6, CLIENTS[0]),
             "held": (6, HELD),
             "session-event": (6, {"uuid": "e-1", "kind": "open", "cashierId": "c1",
                                   "at": "2026-12-16T08:00:00.000+05:00", "status": "pending"})}
    for name, (kind, value) in kinds.items():
        write("fuzz_records", name, bytes([kind]) + js(value))
    for name, text in {"counter": b"41", "counter-text": b'"41"', "attempts": js([ATTEMPT]),
                       "terminals": js([TERMINAL]), "moves": js(MOVES), "stored-receipt": js(RECEIPT)}.items():
        write("fuzz_records", "store-" + name, bytes([7]) + text)


def catalog():
    write("fuzz_catalog_text", "catalog", js(CATALOG))
    write("fuzz_catalog_text", "catalog-odd-types", js({
        "items": [{"_id": 5, "name": None, "barcodes": ["1", 2, None], "sellPrice": [{"tierCode": 1, "value": "9"}, 3],
                   "weightPlu": 12.5, "packQuantity": "6"}, "text", {"weightPlu": 3000000000}],
        "priceTiers": {"code": "x"}, "at": 7}))
    write("fuzz_catalog_text", "empty", b'{"items":[]}')


def weight():
    # Items (count, then per item: name, unit choice, codes, PLU, price), the prefix setting, the
    # label's parts, a scanned code and the query.
    front = fdp_string("Сыр Российский".encode()) + fdp_string(b"4870000000017") + fdp_string(b"20-29") \
        + fdp_string("2000123004557".encode()) + "сыр рос".encode()
    back = [1, 1, 0x7b, 0, 0, 0, 0, 0, 0, 0, 0, 1, 20, 0x01, 0xc8]  # count 1, kg, PLU 123, ..., prefix 20
    write("fuzz_weight_barcode", "scale-label", front + bytes(reversed(back)))
    write("fuzz_weight_barcode", "search-only", "  ,.-  ".encode())


def escpos():
    write("fuzz_receipt_escpos", "sale", bytes(range(0, 256, 3)) * 2)
    write("fuzz_receipt_escpos", "long-names", ("Ш" * 120 + "\\\n").encode() * 6 + bytes([0, 1, 2, 0, 1, 0] * 8))
    write("fuzz_receipt_escpos", "refund", b"\x01" * 64 + b"\x01\x00\x01")
    write("fuzz_receipt_escpos", "report", b"\x02" * 64 + b"\x02\x01\x00")


def display():
    write("fuzz_display_text", "epson-cp866", "Сыр Российский\\\nИТОГО: 5 100 ₸\\\n".encode() + bytes([0, 0, 20, 0, 0]))
    write("fuzz_display_text", "kazakh-latin", "Қазы-қарта ӘҒҚҢӨҰҮҺІ\\\n€ — «»\\\n".encode() + bytes([3, 1, 1, 16, 2, 5]))
    write("fuzz_display_text", "surrogates", bytes([0x3d, 0xd8, 0x00, 0xde, 0x00, 0xd8, 0x41, 0x00, 4, 0, 30, 1, 2]))


if __name__ == "__main__":
    if ROOT.exists():
        shutil.rmtree(ROOT)
    server()
    terminals()
    records()
    catalog()
    weight()
    escpos()
    display()
    print(sum(1 for _ in ROOT.rglob("*") if _.is_file()), "seeds in", ROOT)
