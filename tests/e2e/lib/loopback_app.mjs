// A stand-in web app of a test's own on a free loopback port; a subclass answers each
// request in answer(request, response).
import http from "node:http";

export class LoopbackApp {
  constructor() {
    this.server = http.createServer((request, response) => this.answer(request, response));
  }

  async listen() {
    await new Promise((resolve) => this.server.listen(0, "127.0.0.1", resolve));
    this.origin = `http://127.0.0.1:${this.server.address().port}`;
    return this;
  }

  close() {
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(resolve));
  }
}
