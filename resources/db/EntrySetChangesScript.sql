CREATE TABLE PASSENTRYSETCHANGES (
  IDTRANSACTION BIGINT NOT NULL,
  CONSTRAINT PK_PASSENTRYSETCHANGES PRIMARY KEY (IDTRANSACTION));
COMMIT;
SET TERM ^ ;
CREATE TRIGGER PASSENTRIES_AIUD9 FOR PASSENTRIES ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 9 AS
BEGIN
  /* One row for each transaction that changed which entries a list shows other than by a
     fresh last change: a deletion, a move to or from the trash, a change of who may read, an
     entry written with a last change over an hour old. A list that finds the row count as it
     left it knows that the entries stored since it looked are all it has to read. Rows are
     only ever added, by their own transaction, so writers never wait for each other here. */
  if ((deleting and old.Status=0)
      or (updating and (new.Status<>old.Status or new.ReadAccess<>old.ReadAccess))
      or ((inserting or (updating and new.LastChanged is distinct from old.LastChanged)) and new.Status=0
          and (new.LastChanged is null or new.LastChanged<dateadd(-1 hour to current_timestamp)))) then
    if (not exists(select 1 from PassEntrySetChanges where idTransaction=current_transaction)) then
      insert into PassEntrySetChanges (idTransaction) values (current_transaction);
END^
SET TERM ; ^
GRANT SELECT,INSERT ON PASSENTRYSETCHANGES TO TRIGGER PASSENTRIES_AIUD9;
GRANT SELECT ON PASSENTRYSETCHANGES TO PUBLIC;
COMMIT;
