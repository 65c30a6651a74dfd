// A small HTTP server for tests: serves the files of one folder on
// 127.0.0.1. Usage: httpserve FOLDER PORTFILE SECONDS [STATUS]
// It picks a free port, writes it to PORTFILE, answers GET requests and
// ends by itself after SECONDS (or when killed). With STATUS (e.g. 500) it
// answers every request with that status and a small error page instead,
// as a failing server or a proxy does.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void Serve(SOCKET client, const char* folder, int status) {
    char request[2048];
    int n = recv(client, request, sizeof request - 1, 0);
    if (n <= 0) return;
    request[n] = 0;
    char path[512] = "";
    if (sscanf(request, "GET /%500s", path) != 1) return;
    if (status) {
        char page[128], answer[512];
        snprintf(page, sizeof page, "<html><body><h1>Error %d</h1></body></html>\r\n", status);
        snprintf(answer, sizeof answer,
                 "HTTP/1.0 %d Error\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n%s", status,
                 (int)strlen(page), page);
        send(client, answer, (int)strlen(answer), 0);
        return;
    }
    char file[1024];
    snprintf(file, sizeof file, "%s\\%s", folder, path);
    FILE* f = fopen(file, "rb");
    if (!f) {
        const char* missing = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        send(client, missing, (int)strlen(missing), 0);
        return;
    }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char header[256];
    snprintf(header, sizeof header,
             "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %ld\r\n\r\n", size);
    send(client, header, (int)strlen(header), 0);
    char buffer[16384];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) send(client, buffer, (int)got, 0);
    fclose(f);
}

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa)) return 3;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(listener, (sockaddr*)&addr, sizeof addr) || listen(listener, 8)) return 4;
    int len = sizeof addr;
    getsockname(listener, (sockaddr*)&addr, &len);
    FILE* portFile = fopen(argv[2], "w");
    if (!portFile) return 5;
    fprintf(portFile, "%d", ntohs(addr.sin_port));
    fclose(portFile);
    DWORD deadline = GetTickCount() + (DWORD)atoi(argv[3]) * 1000;
    while ((int)(deadline - GetTickCount()) > 0) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(listener, &set);
        timeval wait = {0, 200000};
        if (select(0, &set, nullptr, nullptr, &wait) <= 0) continue;
        SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        Serve(client, argv[1], argc > 4 ? atoi(argv[4]) : 0);
        shutdown(client, SD_SEND);
        closesocket(client);
    }
    closesocket(listener);
    WSACleanup();
    return 0;
}
