SET TERM ^ ;
CREATE OR ALTER TRIGGER DB_CONNECT0 ACTIVE ON CONNECT POSITION 0 AS
BEGIN
  /* Rows of attachments that are gone (a crash leaves them behind) are dropped, then this
     attachment is recorded. The table only informs: a failure here must never refuse a login. */
  delete from Connections C where C.UserName=USER and not exists(select 1 from MON$ATTACHMENTS A
    where A.MON$ATTACHMENT_ID=C.idConnection and A.MON$REMOTE_PID is not distinct from C.RemotePID);
  insert into Connections (idConnection,UserName,ConnectTime,RemoteAddr,RemotePID,RemoteProcess)
    select MON$ATTACHMENT_ID,MON$USER,MON$TIMESTAMP,MON$REMOTE_ADDRESS,MON$REMOTE_PID,MON$REMOTE_PROCESS
    from MON$ATTACHMENTS where MON$ATTACHMENT_ID=CURRENT_CONNECTION;
  WHEN ANY DO
  BEGIN
  END
END^
CREATE OR ALTER TRIGGER DB_DISCONNECT0 ACTIVE ON DISCONNECT POSITION 0 AS
BEGIN
  delete from Connections where idConnection=CURRENT_CONNECTION;
  WHEN ANY DO
  BEGIN
  END
END^
SET TERM ; ^
GRANT SELECT ON CONNECTIONS TO PUBLIC;
GRANT SELECT,INSERT,DELETE ON CONNECTIONS TO TRIGGER DB_CONNECT0;
GRANT SELECT,DELETE ON CONNECTIONS TO TRIGGER DB_DISCONNECT0;
COMMIT;
