#!/usr/bin/env python3
"""The reference server's checks, proved with an independent client: keys and signatures from the
openssl command, archives from Python's zipfile, requests from http.client.

Usage: push_server_test.py <path of the orvanpush-server binary>
"""

import base64
import http.client
import io
import json
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.error
import urllib.request
import uuid
import zipfile
from pathlib import Path
from urllib.parse import quote

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from push_server import PushServer, PushServerError, header  # noqa: E402

SERVER = sys.argv.pop(1) if len(sys.argv) > 1 else None
CONTENT_TYPE = "application/json; charset=utf-8; version=test;"
ADDRESS = "device 1.client+1/x="  # travels as %2520, %252B, %252F, %253D
CARRIES_PUSH_ENABLED = {"subscribe", "unsubscribe", "subscriber/update", "subscriber/get",
                        "notifications"}
METHODS = {"subscribe": "POST", "unsubscribe": "DELETE", "subscriber/update": "POST",
           "subscriber/get": "GET", "statistics": "GET", "notifications": "PUT",
           "content/download": "GET"}


class DeviceKey:
    """An RSA 1024 key pair made and used by the openssl command."""

    def __init__(self, directory):
        self.private = Path(directory) / f"key-{uuid.uuid4()}.pem"
        subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt",
                        "rsa_keygen_bits:1024", "-out", str(self.private)],
                       check=True, capture_output=True)
        der = subprocess.run(["openssl", "pkey", "-in", str(self.private), "-pubout",
                              "-outform", "DER"], check=True, capture_output=True).stdout
        self.public_base64 = base64.b64encode(der).decode()

    def sign(self, text):
        signature = subprocess.run(["openssl", "dgst", "-sha1", "-sign", str(self.private)],
                                   input=text.encode(), check=True, capture_output=True).stdout
        return base64.b64encode(signature).decode()


def compact(members):
    return json.dumps(members, separators=(",", ":"), ensure_ascii=False)


def query(members):
    return "&".join(f"{name}={quote(quote(value, safe=''), safe='')}"
                    for name, value in members.items())


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keys = tempfile.TemporaryDirectory(prefix="push-server-test-")
        cls.key = DeviceKey(cls.keys.name)
        cls.other_key = DeviceKey(cls.keys.name)
        cls.server = PushServer(SERVER).start()

    @classmethod
    def tearDownClass(cls):
        status = cls.server.stop()
        cls.keys.cleanup()
        assert status == 0, f"the server exited with {status} on SIGTERM"

    def setUp(self):
        self.server.reset()

    # A client written from the wire contract ---------------------------------------------------

    def send(self, method, path, body=None, headers=None, target=None):
        """One request; returns (status, body bytes). `headers` replaces the defaults entirely."""
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
        try:
            connection.request(method, target or path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def push_headers(self, endpoint, **overrides):
        credentials = base64.b64encode(b"orvan:orvan-password").decode()
        headers = {"Content-Type": CONTENT_TYPE, "Authorization": f"Basic {credentials}",
                   "rid": str(uuid.uuid4()).upper()}
        if endpoint in CARRIES_PUSH_ENABLED:
            headers["push-enabled"] = "true"
        headers.update(overrides)
        return {name: value for name, value in headers.items() if value is not None}

    def call(self, endpoint, members, headers=None, raw_body=None, raw_query=None):
        path = self.server.path(endpoint)
        headers = headers or self.push_headers(endpoint)
        if METHODS[endpoint] == "GET":
            status, body = self.send("GET", path, headers=headers,
                                     target=f"{path}?{raw_query or query(members)}")
        else:
            payload = raw_body if raw_body is not None else compact(members).encode()
            status, body = self.send(METHODS[endpoint], path, body=payload, headers=headers)
        return status, body

    def subscribe(self, address=ADDRESS, key=None):
        members = {"address": address, "osType": "ios", "osVersion": "17.4",
                   "vendorInfo": "Apple Linux x86_64", "token": "token-1",
                   "pubKey": (key or self.key).public_base64}
        status, body = self.call("subscribe", members)
        self.assertEqual((status, json.loads(body)), (200, {"result": "success"}))

    def signed(self, key, *parts):
        return key.sign("".join(parts))

    def assert_refused(self, endpoint, members, check, http_status, code, **call_options):
        status, body = self.call(endpoint, members, **call_options)
        self.assertEqual(status, http_status, body)
        answer = json.loads(body)
        self.assertEqual((answer["result"], answer["errorCode"]), ("error", code))
        record = self.server.last_request(endpoint)
        self.assertEqual(record["outcome"], "refused")
        self.assertNotIn(record["checks"][check], ("passed", "verified"), record["problems"])
        return record

    # Signatures -------------------------------------------------------------------------------

    def test_subscription_key_verifies_a_signed_query(self):
        self.subscribe()
        subscriber = self.server.subscribers()[ADDRESS]
        self.assertEqual((subscriber["keyType"], subscriber["keyBits"], subscriber["keyDerSize"]),
                         ("RSA", 1024, 162))
        self.assertEqual(subscriber["pushEnabled"], True)

        members = {"address": ADDRESS, "requestAddress": "client+1/x=",
                   "signature": self.signed(self.key, ADDRESS, "client+1/x=")}
        status, body = self.call("subscriber/get", members)
        self.assertEqual(status, 200, body)
        self.assertEqual(json.loads(body), [{"address": ADDRESS, "osType": "ios",
                                             "osVersion": "17.4", "attributes": {}}])
        record = self.server.last_request("subscriber/get")
        self.assertEqual(record["checks"], {"auth": "passed", "contentType": "passed",
                                            "rid": "passed", "pushEnabled": "passed",
                                            "members": "passed", "signature": "verified"})
        self.assertIn("address=device%25201.client%252B1%252Fx%253D", record["query"])
        self.assertEqual(record["params"]["address"], ADDRESS)
        self.assertEqual(record["outcome"], "applied")

    def test_signatures_that_do_not_verify_are_refused(self):
        self.subscribe()
        good = {"address": ADDRESS, "requestAddress": ADDRESS}
        cases = [
            ("another key", self.signed(self.other_key, ADDRESS, ADDRESS), "failed", 403, 115),
            ("another text", self.signed(self.key, ADDRESS), "failed", 403, 115),
            ("not Base64", "not base64!", "failed", 403, 115),
            ("empty", "", "absent", 403, 115),
        ]
        for name, signature, outcome, http_status, code in cases:
            with self.subTest(name):
                record = self.assert_refused("subscriber/get", {**good, "signature": signature},
                                             "signature", http_status, code)
                self.assertEqual(record["checks"]["signature"], outcome)
        with self.subTest("unknown subscriber"):
            members = {"address": "nobody", "requestAddress": "nobody",
                       "signature": self.signed(self.key, "nobody", "nobody")}
            record = self.assert_refused("subscriber/get", members, "signature", 404, 104)
            self.assertEqual(record["checks"]["signature"], "noKey")

    def test_every_signed_endpoint_rebuilds_its_text(self):
        self.subscribe()
        key = self.key
        attributes = {"b": "2", "a": "1"}  # signed in key order: a1b2
        self.assertEqual(self.call("subscriber/update", {
            "address": ADDRESS, "updateAddress": "shown", "attributes": attributes,
            "signature": self.signed(key, ADDRESS, "shown", "a1b2")})[0], 200)
        self.assertEqual(self.server.subscribers()[ADDRESS]["attributes"], attributes)
        self.assertEqual(self.server.subscribers()[ADDRESS]["shownAddress"], "shown")

        self.server.seed_history(ADDRESS, [
            {"messageId": "early", "date": 100.0, "title": "t", "text": "x"},
            {"messageId": "in", "date": 730_000_000.0, "title": "T", "requestId": "r1"},
            {"messageId": "other request", "date": 730_000_001.0, "requestId": "r2"}])
        date_from, date_to = "2024-02-18T00:00:00+03:00", "2024-02-20T00:00:00Z"
        status, body = self.call("statistics", {
            "address": ADDRESS, "requestAddress": ADDRESS, "requestId": "r1", "amount": "10",
            "dateFrom": date_from, "dateTo": date_to,
            "signature": self.signed(key, ADDRESS, ADDRESS, "r1", "10", date_from, date_to)},
            headers=self.push_headers("statistics"))
        self.assertEqual((status, json.loads(body)),
                         (200, [{"messageId": "in", "date": 730_000_000.0, "title": "T"}]))

        for report in ("Delivered", "Delivered", "Read"):
            self.assertEqual(self.call("notifications", {
                "address": ADDRESS, "messageId": "m1", "status": report,
                "signature": self.signed(key, ADDRESS, "m1", report)})[0], 200)
        self.assertEqual(self.call("notifications", {  # a fall-back address sends no signature
            "address": "fallback", "messageId": "m2", "status": "Read", "signature": ""})[0], 200)
        self.assertEqual(self.server.last_request("notifications")["checks"]["signature"],
                         "absent")
        self.assertEqual(self.server.statuses(), {("m1", "Delivered"): 2, ("m1", "Read"): 1,
                                                  ("m2", "Read"): 1})

        picture = bytes(range(256))
        self.server.seed_content("m1", body=picture, mediaType="image/png")
        status, body = self.call("content/download", {
            "address": ADDRESS, "messageId": "m1", "signature": self.signed(key, ADDRESS, "m1")})
        self.assertEqual((status, body), (200, picture))

        self.assertEqual(self.call("unsubscribe", {
            "address": ADDRESS, "token": "token-1", "note": "bye",
            "signature": self.signed(key, ADDRESS, "token-1", "bye")})[0], 200)
        self.assertEqual(self.server.subscribers(), {})
        verified = [record["checks"].get("signature") for record in self.server.requests()]
        self.assertEqual(verified.count("verified"), 7, verified)

    def test_history_content_and_paths_answer_as_documented(self):
        self.subscribe()
        self.server.seed_history(ADDRESS, [{"messageId": f"m{n}", "date": float(n)}
                                           for n in (3, 1, 2)])
        stats = {"address": ADDRESS, "requestAddress": ADDRESS, "amount": "2",
                 "dateFrom": "2001-01-01T00:00:00Z"}
        stats["signature"] = self.signed(self.key, *stats.values())
        status, body = self.call("statistics", stats)
        self.assertEqual([m["messageId"] for m in json.loads(body)], ["m1", "m2"])

        self.server.seed_content("mine", address=ADDRESS, contentType="text/plain", content="hi")
        self.server.seed_content("theirs", address="someone else", content="no")
        for message_id, expected in (("mine", (200, {"contentType": "text/plain",
                                                     "content": "hi"})),
                                     ("theirs", (404, 116)), ("unknown", (404, 116))):
            with self.subTest(message_id):
                status, body = self.call("content/download", {
                    "address": ADDRESS, "messageId": message_id,
                    "signature": self.signed(self.key, ADDRESS, message_id)})
                answer = json.loads(body)
                self.assertEqual((status, answer if status == 200 else answer["errorCode"]),
                                 expected)

        status, body = self.send("GET", "/api//subscribe", headers=self.push_headers("subscribe"))
        self.assertEqual((status, json.loads(body)["errorCode"]), (404, 118))
        self.assertEqual(self.server.last_request()["checks"], {"path": "failed"})
        status, body = self.send("GET", self.server.path("subscribe"))
        self.assertEqual((status, json.loads(body)["errorCode"]), (405, 117))

    # The other checks ---------------------------------------------------------------------------

    def test_each_check_refuses_what_departs_from_the_contract(self):
        members = {"address": ADDRESS, "osType": "ios", "osVersion": "17", "vendorInfo": "v",
                   "token": "t", "pubKey": self.key.public_base64}
        wrong = base64.b64encode(b"orvan:guess").decode()
        cases = [
            ("no credentials", "auth", 401, 110, {"headers": self.push_headers(
                "subscribe", Authorization=None)}),
            ("wrong password", "auth", 401, 110, {"headers": self.push_headers(
                "subscribe", Authorization=f"Basic {wrong}")}),
            ("content type without its last semicolon", "contentType", 415, 111, {
                "headers": self.push_headers("subscribe", **{"Content-Type": CONTENT_TYPE[:-1]})}),
            ("lower-case rid", "rid", 400, 112, {"headers": self.push_headers(
                "subscribe", rid=str(uuid.uuid4()))}),
            ("a second RID beside rid", "rid", 400, 112, {"headers": self.push_headers(
                "subscribe", RID=str(uuid.uuid4()).upper())}),
            ("no push-enabled", "pushEnabled", 400, 113, {"headers": self.push_headers(
                "subscribe", **{"push-enabled": None})}),
            ("whitespace in the body", "members", 400, 114, {
                "raw_body": json.dumps(members).encode()}),
            ("a member twice", "members", 400, 114, {
                "raw_body": compact(members)[:-1].encode() + b',"token":"u"}'}),
            ("an extra member", "members", 400, 114, {
                "raw_body": compact({**members, "extra": "x"}).encode()}),
            ("a member missing", "members", 400, 114, {
                "raw_body": compact({k: v for k, v in members.items() if k != "token"}).encode()}),
            ("osType android", "members", 400, 114, {
                "raw_body": compact({**members, "osType": "android"}).encode()}),
            ("a key that is no SubjectPublicKeyInfo", "members", 400, 114, {
                "raw_body": compact({**members, "pubKey": "AAAA"}).encode()}),
        ]
        for name, check, http_status, code, options in cases:
            with self.subTest(name):
                self.assert_refused("subscribe", members, check, http_status, code, **options)
                self.assertEqual(self.server.subscribers(), {})

        self.subscribe()
        get = {"address": ADDRESS, "requestAddress": "a+b"}
        get["signature"] = self.signed(self.key, ADDRESS, "a+b")
        encoded_once = "&".join(f"{k}={quote(v, safe='')}" for k, v in get.items())
        query_cases = [
            ("values encoded once", {"raw_query": encoded_once}),
            ("a parameter twice", {"raw_query": query(get) + "&address=x"}),
            ("push-enabled on statistics", None),
        ]
        for name, options in query_cases:
            with self.subTest(name):
                if options is None:
                    stats = {"address": ADDRESS, "requestAddress": ADDRESS, "amount": "1",
                             "dateFrom": "2024-01-01T00:00:00Z"}
                    stats["signature"] = self.signed(self.key, *stats.values())
                    self.assert_refused("statistics", stats, "pushEnabled", 400, 113,
                                        headers=self.push_headers("statistics",
                                                                  **{"push-enabled": "true"}))
                else:
                    self.assert_refused("subscriber/get", get, "members", 400, 114, **options)
        # A year beyond the calendar's is no date (it must not wrap round to another year).
        stats = {"address": ADDRESS, "requestAddress": ADDRESS, "amount": "1",
                 "dateFrom": "100000-01-01T00:00:00Z"}
        stats["signature"] = self.signed(self.key, *stats.values())
        self.assert_refused("statistics", stats, "members", 400, 114)

    # Faults -------------------------------------------------------------------------------------

    def report(self, message_id="m1"):
        return self.call("notifications", {"address": "fallback", "messageId": message_id,
                                           "status": "Read", "signature": ""})

    def test_a_fault_answers_the_next_calls_only_and_applies_nothing(self):
        self.server.add_fault("notifications", "error", count=2, errorCode=104,
                              errorDescription="gone")
        answers = [self.report() for _ in range(3)]
        self.assertEqual(answers[0], (200, b'{"result":"error","errorCode":104,'
                                           b'"errorDescription":"gone"}'))
        self.assertEqual(answers[1], answers[0])
        self.assertEqual(answers[2], (200, b'{"result":"success"}'))
        self.assertEqual(self.server.statuses(), {("m1", "Read"): 1})
        self.assertEqual([r["outcome"] for r in self.server.requests("notifications")],
                         ["faulted", "faulted", "applied"])
        self.assertEqual(self.server.faults(), [])

    def test_a_faulted_subscription_stores_no_key(self):
        self.server.add_fault("subscribe", "answer", status=503)
        members = {"address": ADDRESS, "osType": "ios", "osVersion": "1", "vendorInfo": "v",
                   "token": "t", "pubKey": self.key.public_base64}
        self.assertEqual(self.call("subscribe", members), (503, b""))
        self.assertEqual(self.server.subscribers(), {})
        record = self.server.last_request("subscribe")
        self.assertEqual((record["outcome"], record["status"], record["checks"]["members"]),
                         ("faulted", 503, "passed"))

    def test_a_delayed_request_is_applied_before_it_is_answered(self):
        self.server.add_fault("subscribe", "delay", delayMs=3000)
        answered = threading.Event()

        def subscribe_late():
            self.subscribe()
            answered.set()

        worker = threading.Thread(target=subscribe_late)
        worker.start()
        stored = False
        for _ in range(2000):  # the record is logged when the request was applied
            if self.server.requests("subscribe"):
                stored = ADDRESS in self.server.subscribers()
                break
        self.assertTrue(stored)
        self.assertFalse(answered.is_set())
        worker.join()
        self.assertTrue(answered.is_set())

    def test_malformed_bodies_given_bodies_and_dropped_connections(self):
        self.server.add_fault("notifications", "malformed")
        status, body = self.report()
        self.assertEqual(status, 200)
        self.assertRaises(json.JSONDecodeError, json.loads, body)

        self.server.add_fault("*", "answer", status=502, body="<html>bad gateway</html>",
                              contentType="text/html")
        self.assertEqual(self.report(), (502, b"<html>bad gateway</html>"))

        self.server.add_fault("notifications", "drop")
        with self.assertRaises(http.client.RemoteDisconnected):
            self.report()
        self.assertIsNone(self.server.last_request("notifications")["status"])
        self.assertEqual(self.server.statuses(), {})
        self.assertEqual(self.report(), (200, b'{"result":"success"}'))

    # The log upload -------------------------------------------------------------------------------

    def archive(self):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as archive:
            archive.writestr("logs/2024-03-01.log", "line\n" * 500, zipfile.ZIP_DEFLATED)
            archive.writestr("logs/empty.log", "", zipfile.ZIP_STORED)
        return buffer.getvalue()

    def multipart(self, boundary, archive, filename="2024-03-01.log.zip", disposition_gap=""):
        def part(name, content_type, data, file=None):
            disposition = f'Content-Disposition: form-data; name="{name}"'
            if file is not None:
                disposition += f';{disposition_gap}filename="{file}"'
            return (f"\r\n--{boundary}\r\n{disposition}\r\nContent-Type: {content_type}\r\n\r\n"
                    .encode() + data)
        text = "text/plain; charset=utf-8"
        return (part("client", text, b"client-1") + part("device", text, b"device-1")
                + part("filename", text, filename.encode())
                + part("logfile", "text/plain", archive, filename)
                + f"\r\n--{boundary}--\r\n".encode())

    def upload(self, body, boundary, **extra_headers):
        headers = {"Content-Type": f"multipart/form-data; boundary={boundary}", **extra_headers}
        status, answer = self.send("POST", self.server.path("saveLogFile"), body=body,
                                   headers=headers)
        return status, json.loads(answer)

    def test_an_exact_upload_is_stored_and_answered_with_the_logging_control(self):
        control = {"log-level": "trace", "send-logs": "1", "vendor": ["orvan"],
                   "ios-sdk-version": ["1.0"], "android-sdk-version": []}
        self.server.set_logging_control(control)
        boundary = str(uuid.uuid4()).upper()
        archive = self.archive()
        self.assertEqual(self.upload(self.multipart(boundary, archive), boundary),
                         (200, {"status": "success", "sdk-logging-control": control}))
        [stored] = self.server.archives()
        self.assertEqual((stored["client"], stored["device"], stored["filename"]),
                         ("client-1", "device-1", "2024-03-01.log.zip"))
        self.assertEqual(stored["parts"], ["client", "device", "filename", "logfile"])
        self.assertEqual([(e["name"], e["method"]) for e in stored["entries"]],
                         [("logs/2024-03-01.log", 8), ("logs/empty.log", 0)])
        self.assertEqual(self.server.archive_bytes(stored["id"]), archive)

    def test_an_archive_written_with_data_descriptors_is_accepted(self):
        class Unseekable(io.RawIOBase):  # zipfile then writes sizes after the data
            def __init__(self):
                self.data = bytearray()

            def writable(self):
                return True

            def write(self, chunk):
                self.data += chunk
                return len(chunk)

        stream = Unseekable()
        with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("a.log", "a" * 10000)
        boundary = str(uuid.uuid4()).upper()
        self.assertEqual(self.upload(self.multipart(boundary, bytes(stream.data)), boundary),
                         (200, {"status": "success"}))
        self.assertEqual(self.server.archives()[0]["entries"][0]["size"], 10000)

    def test_uploads_that_depart_from_the_framing_or_carry_a_broken_archive_are_refused(self):
        boundary = str(uuid.uuid4()).upper()
        archive = self.archive()
        exact = self.multipart(boundary, archive)
        corrupt = bytearray(archive)
        corrupt[40] ^= 0xFF  # inside the first entry's deflate data
        cases = [
            ("no leading CRLF", exact[2:], boundary, {}, "multipart"),
            ("a space before filename", self.multipart(boundary, archive, disposition_gap=" "),
             boundary, {}, "multipart"),
            ("no closing CRLF", exact[:-2], boundary, {}, "multipart"),
            ("a lower-case boundary", self.multipart(boundary.lower(), archive),
             boundary.lower(), {}, "contentType"),
            ("a filename part unlike the logfile's name",
             exact.replace(b"\r\n\r\n2024-03-01.log.zip", b"\r\n\r\nother.zip"), boundary, {},
             "multipart"),
            ("credentials", exact, boundary, {"Authorization": "Basic b3J2YW46b3J2YW4="},
             "noAuthorization"),
            ("a corrupt deflate stream", self.multipart(boundary, bytes(corrupt)), boundary, {},
             "archive"),
            ("a truncated archive", self.multipart(boundary, archive[:-10]), boundary, {},
             "archive"),
        ]
        for name, body, sent_boundary, headers, check in cases:
            with self.subTest(name):
                status, answer = self.upload(body, sent_boundary, **headers)
                self.assertEqual((status, answer["status"]), (400, "error"))
                record = self.server.last_request("saveLogFile")
                self.assertEqual(record["checks"][check], "failed", record["problems"])
                self.assertEqual(answer["description"], record["problems"][0])
        self.assertEqual(self.server.archives(), [])
        self.assertEqual(header(self.server.last_request("saveLogFile"), "content-type"),
                         [f"multipart/form-data; boundary={boundary}"])


class StartTest(unittest.TestCase):
    def test_a_port_in_use_is_refused_and_the_version_answered(self):
        with PushServer(SERVER) as server:
            second = subprocess.run([server.binary, "--port", str(server.port)],
                                    capture_output=True, text=True, timeout=30)
            self.assertEqual(second.returncode, 1, second.stdout)
            self.assertEqual(second.stdout, "")
            self.assertIn(f"port {server.port} in use", second.stderr)
        version = subprocess.run([server.binary, "--version"], capture_output=True, text=True,
                                 timeout=30)
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertRegex(version.stdout, r"^orvanpush-server \d+\.\d+\.\d+$")

    def test_the_server_stops_when_the_parent_holding_its_input_is_gone(self):
        server = PushServer(SERVER).start()
        self.addCleanup(server.process.kill)
        server.process.stdin.close()  # what the system does when the parent dies
        self.assertEqual(server.process.wait(timeout=30), 0)
        server.process.stdout.close()
        # A stop that comes before the server listens stops it all the same (a race: one start
        # in about ten lost it).
        command = [server.binary, "--port", "0", "--stop-at-end-of-input"]
        for _ in range(40):
            ended = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                   timeout=30)
            self.assertEqual(ended.returncode, 0, ended.stderr)


class AdminTest(unittest.TestCase):
    def test_refused_calls_and_the_request_log_file(self):
        with tempfile.TemporaryDirectory(prefix="push-server-log-") as directory:
            log_file = Path(directory) / "requests.jsonl"
            with PushServer(SERVER, extra_arguments=["--request-log", str(log_file)]) as server:
                for fault in ({"kind": "answer"}, {"path": "/x", "kind": "explode"},
                              {"path": "/x", "kind": "delay"}, {"path": "/x", "kind": "error"},
                              {"path": "/x", "kind": "answer", "count": 0}):
                    with self.subTest(fault), self.assertRaises(PushServerError):
                        server.admin("POST", "faults", fault)
                self.assertEqual(server.faults(), [])
                with self.assertRaises(PushServerError):
                    server.admin("GET", "archives/1")

                opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
                credentials = {"Authorization": "Basic b3J2YW46b3J2YW4tcGFzc3dvcmQ="}
                for path in ("/first", "/second"):
                    request = urllib.request.Request(server.root_url + path, headers=credentials)
                    with self.assertRaises(urllib.error.HTTPError):
                        opener.open(request, timeout=30)
                first = server.requests()[0]["id"]
                self.assertEqual([r["path"] for r in server.requests(since=first)], ["/second"])
                self.assertEqual(header(server.requests()[0], "authorization"), ["[redacted]"])
            # Credentials stay out of the file, which only its owner may read.
            self.assertEqual(log_file.stat().st_mode & 0o777, 0o600)
            self.assertNotIn("Basic", log_file.read_text())
            lines = [json.loads(line) for line in log_file.read_text().splitlines()]
            self.assertEqual([r["path"] for r in lines], ["/first", "/second"])
            self.assertEqual(header(lines[0], "Authorization"), ["[redacted]"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
